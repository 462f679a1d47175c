// servePersistent: the request loop of a FastCGI application, and what each
// request gives back before the next one starts.
#include "driver/persistent.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "database/database.h"
#include "database/sqlitemode.h"
#include "driver/context.h"
#include "driver/entry.h"
#include "errors/fatal.h"
#include "frontend/searchpath.h"
#include "frontend/system.h"
#include "interpreter/stack.h"
#include "platform/fastcgi.h"
#include "platform/paths.h"

namespace {

// Where a fatal end of the running request jumps to; null outside a request.
thread_local jmp_buf *requestEnd = nullptr;

// The fatal exit of a request: its page is complete and the session is
// released; back to the loop, which destroys the context.
[[noreturn]] void endRequest(RequestContext *) {
  if (requestEnd) longjmp(*requestEnd, 1);
  fflush(stdout);
  fflush(stderr);
  exit(1);
}

struct Answer {
  const char *program;
  bool failed;  // the request ended through the fatal exit
};

// The page the web server names: SCRIPT_FILENAME, else PATH_TRANSLATED.
const char *requestedPage(RequestContext *ctx) {
  const char *page = requestVariable(ctx, "SCRIPT_FILENAME");
  if (page && *page) return page;
  page = requestVariable(ctx, "PATH_TRANSLATED");
  return page && *page ? page : nullptr;
}

// The last component of a path.
const char *lastComponent(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// One request as a CGI run of its page: the header when the web server sent
// a request method, the settings of the page's directory, the form, the page.
// Only an absolute name with a page extension is run: the process has no
// directory of its own that a relative name could mean. The page runs in its
// directory under its file name, as a page run from the command line does,
// so error pages name it without the server's directories.
void answer(RequestContext *ctx, const char *program) {
  const char *named = requestedPage(ctx);
  bool cgi = requestVariable(ctx, "REQUEST_METHOD") != nullptr;
  if (cgi) print(ctx, ctx->io->out, "Content-type: text/html\n\n");
  if (!named || named[0] != '/' || !endsInPageExtension(named) || !enterDirectoryOf(named))
    pageNotFound(ctx, named ? lastComponent(named) : "");
  // The settings reader turns the name into the internal form in place.
  char *page = copyString(ctx, lastComponent(named));
  prepareRequest(ctx, program, page, cgi);
  processPage(ctx, page);
}

void answerOnStack(RequestContext *ctx, void *arg) {
  Answer *a = static_cast<Answer *>(arg);
  jmp_buf end;
  if (setjmp(end) == 0) {
    requestEnd = &end;
    answer(ctx, a->program);
  } else {
    a->failed = true;
  }
  requestEnd = nullptr;
}

// The context reads the request's variables and body and writes to its
// response; the three standard slots of the file table are the request's.
void attachRequest(RequestContext *ctx, const FastCgiRequest *request) {
  IoState *io = ctx->io;
  io->out = request->output;
  io->err = request->output;
  io->variables = request->variables;
  FileTable *files = ctx->files;
  files->stream[0] = request->input;
  files->stream[1] = request->output;
  files->stream[2] = request->output;
}

// Runs one request; false when it left a descriptor open that was not open
// before it. *open is the number of descriptors open when the request
// started: counted once before the first request, then carried from the end
// of each clean request to the start of the next, since nothing opens or
// closes one in between (the connection of the next request takes the place
// of the one just ended). A connection kept for the next request (optconn) is
// the only thing that may outlive a request; when the request opened the one
// now kept, the descriptors it holds cannot be told from the request's, and
// the count starts afresh from the end of that request.
bool answerRequest(const FastCgiRequest *request, const char *program, KeptConnection **kept,
                   int *open) {
  if (*open < 0) *open = countOpenDescriptors();
  RequestContext *ctx = createContext();
  attachRequest(ctx, request);
  offerKeptConnection(ctx, kept);
  Answer a{program, false};
  // The whole request runs on the large stack, so that the fatal exit's jump
  // never leaves the stack that set it.
  runOnLargeStack(ctx, answerOnStack, &a);
  flushOutput(ctx);
  restoreOutput(ctx);
  bool keptNew = keepConnection(ctx);
  destroyContext(ctx);
  freeRequestBlocks();
  int after = countOpenDescriptors();
  bool clean = keptNew || (*open >= 0 && after <= *open);
  // Uncountable, the next request counts at its start again.
  *open = after;
  return clean;
}

}  // namespace

int servePersistent(const char *argv0) {
  char program[4096];
  if (!programPath(argv0, program, sizeof program)) snprintf(program, sizeof program, "tarnix");
  FastCgiRequest request;
  if (!openFastCgi(&request)) {
    fputs("tarnix: the FastCGI socket cannot be used\n", stderr);
    return 1;
  }
  trackRequestBlocks();
  expectManyPages();
  setFatalTrap(endRequest);
  KeptConnection *kept = nullptr;
  int open = -1;
  while (acceptFastCgi(&request)) {
    bool clean = answerRequest(&request, program, &kept, &open);
    finishFastCgi(&request);
    if (clean) continue;
    fputs("tarnix: a request left a file open; the process ends\n", stderr);
    odbcDropKept(kept);
    return 1;
  }
  odbcDropKept(kept);
  return 0;
}
