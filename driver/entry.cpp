// runTarnix: options, settings, form input, parse, run, exit status.
#include "driver/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/page.h"
#include "base/value.h"
#include "database/database.h"
#include "debugger/sourcerequest.h"
#include "driver/context.h"
#include "driver/persistent.h"
#include "errors/dberror.h"
#include "errors/fatal.h"
#include "errors/messages.h"
#include "frontend/formdecode.h"
#include "frontend/searchpath.h"
#include "frontend/source.h"
#include "frontend/system.h"
#include "interpreter/handover.h"
#include "interpreter/stack.h"
#include "interpreter/statements.h"
#include "interpreter/trace.h"
#include "platform/fastcgi.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"

namespace {

const char kBanner[] =
    "\n"
    "CONFIGURATION: \n"
    "CONFIGURATION: VERSION       = 1.23\n"
    "CONFIGURATION: OSTYPE        = WIN32\n"
    "CONFIGURATION: DBSYS         = ODBC\n"
    "CONFIGURATION: WEBSRV        = CGI\n"
    "CONFIGURATION: REENTRANT     = YES\n"
    "CONFIGURATION: CHECK_MALLOC  = YES\n"
    "CONFIGURATION: LOCINF        = undef\n"
    "CONFIGURATION: DEBUG         = undef\n"
    "CONFIGURATION: WWW_DEBUG     = undef\n"
    "CONFIGURATION: WWW_XDEBUG    = undef\n"
    "\n\n";

struct CommandLine {
  bool forceCgi;  // -C
  char *page;     // the page argument, or null
};

// Reads the options; false after a usage error (the usage text is written).
bool readOptions(int argc, char **argv, CommandLine *cl) {
  int i = 1;
  // Only "-" starts an option here: "/" begins an absolute page path.
  while (argc - i >= 1 && argv[i][0] == '-') {
    char option = argv[i][1];
    if (option == 'C') {
      cl->forceCgi = true;
    } else if (option == 'I') {
      fputs(kBanner, stderr);
      fputc('\n', stderr);
    } else {
      fputs("usage:   tarnix file \n         process the given file \n", stderr);
      return false;
    }
    i++;
  }
  cl->page = i < argc ? argv[i] : nullptr;
  return true;
}

// A charged copy of the page the web server redirected the request to, in
// the internal form of names; null when there is none.
char *redirectedPageName(RequestContext *ctx) {
  const char *page = redirectedPage(ctx);
  if (!page) return nullptr;
  char *name = copyString(ctx, page);
  for (char *p = name; *p; p++)
    if (*p == '/') *p = '\\';
  return name;
}

// The page name of a run without page argument: hf\ and the last component
// of the form field "tarnix"; else the page the web server redirected to;
// else hf\ and the last component of the program path, without ".exe".
char *derivedPageName(RequestContext *ctx, const char *program) {
  const char *source = program;
  Value *field = lookupField(ctx->values->ff, internName(ctx, "tarnix"));
  char *text = nullptr;
  if (field) {
    text = evalexpr(ctx, *field);
    if (text) source = text;
  }
  if (!text) {
    if (char *redirected = redirectedPageName(ctx)) return redirected;
  }
  char base[1024];
  baseName(source, base, sizeof base, ".exe");
  size_t n = strlen(base);
  char *name = static_cast<char *>(allocMemory(ctx, n + 4));
  memcpy(name, "hf\\", 3);
  memcpy(name + 3, base, n + 1);
  freeMemory(ctx, text);
  return name;
}

void connectForPage(RequestContext *ctx) {
  const Configuration *cfg = ctx->io->config;
  connectDatabase(ctx, configText(cfg, CfgDataSource), configText(cfg, CfgUser),
                  configText(cfg, CfgPasswd), configNumber(cfg, CfgDbWrite) == SwitchTrue,
                  configNumber(cfg, CfgOptConn) == SwitchTrue,
                  configNumber(cfg, CfgAutoCommit) == SwitchTrue,
                  configNumber(cfg, CfgIsolation));
  if (databaseStatus(ctx) != DbOk) databaseErrorPage(ctx, "Connect", NoPosition);
}

void runPageTree(RequestContext *ctx, Node *tree) {
  runStatements(ctx, tree, kNullValue);
}

}  // namespace

void pageNotFound(RequestContext *ctx, const char *name) {
  // The name may come from the form (the field tarnix) or the web server's
  // variables: escaped, it cannot put markup or script on the page.
  print(ctx, ctx->io->err, "%starnix file not found: ", kErrorTitle);
  writeHtmlEscaped(ctx, name);
  putString(ctx, "<br>\n", ctx->io->err);
  fatalExit(ctx, "Input file not found");
}

void prepareRequest(RequestContext *ctx, const char *program, char *page, bool cgi) {
  IoState *io = ctx->io;
  io->config = readConfiguration(ctx, program, page);
  if (!configSwitch(io->config, CfgAccess)) {
    print(ctx, io->err, "%sAccess forbidden\n", kErrorTitle);
    fatalExit(ctx, "Access forbidden");
  }
  io->includePath =
      resolveIncludePath(ctx, configText(io->config, CfgInclude), configText(io->config, CfgFileName));

  // Form data is decoded for CGI runs and runs without a page argument; a
  // command-line run sees no form fields.
  if (cgi || !page)
    ctx->values->ff = decodeForm(ctx);
  else
    makeEmptyTuple(ctx, &ctx->values->ff);
}

void finishPage(RequestContext *ctx, Node *tree) {
  clearTransactionOutcome(ctx);
  runPageTree(ctx, tree);
  if (commitRequested(ctx)) {
    commitDatabase(ctx);
    if (isTracing(ctx)) print(ctx, ctx->io->out, "Changes Commited<br>\n");
  }
  disconnectDatabase(ctx);
}

void processPage(RequestContext *ctx, const char *pageName) {
  PageState *page = ctx->page;
  page->fileName = copyString(ctx, pageName);
  if (configSwitch(ctx->io->config, CfgMessage))
    print(ctx, ctx->io->out, "<!-- Generated by tarnix, %s -->\n", TARNIX_PRODUCT_URL);
  connectForPage(ctx);
  page->traceValue = &kNullValue;
  // A developer's request for the source display is answered instead.
  if (showSourceRequest(ctx, pageName)) return;

  // The page is looked up under exactly the chosen name, in the current
  // directory. An empty page parses into no tree as well: it is found, and
  // runs as the empty page it is rather than being reported missing.
  Node *tree = parseFile(ctx, pageName, ".", true);
  if (!tree) {
    if (!ctx->errors->ok) fatalExit(ctx, "Syntax Errors");
    char found[1024];
    if (searchFile(".", pageName, found, sizeof found) != SearchFound) pageNotFound(ctx, pageName);
  }
  finishPage(ctx, tree);
}

static void processPageOnStack(RequestContext *ctx, void *pageName) {
  processPage(ctx, static_cast<const char *>(pageName));
}

int runTarnix(int argc, char **argv) {
  surviveBrokenPipes();
  // Started on a listening socket, the program answers FastCGI requests.
  if (startedWithListeningSocket()) return servePersistent(argv[0]);
  RequestContext *ctx = createContext();
  setBinaryMode(stdin);
  setBinaryMode(stdout);
  setBinaryMode(stderr);
  // Words a web server made of the visitor's query string are no page
  // argument and no options: the run takes its page as without arguments.
  if (wordsFromQuery(ctx, argc, argv)) argc = 1;
  CommandLine cl{};
  if (!readOptions(argc, argv, &cl)) return -1;
  bool cgi = cl.forceCgi || (requestVariable(ctx, "REQUEST_METHOD") && cl.page);
  if (cgi || !cl.page) print(ctx, ctx->io->out, "Content-type: text/html\n\n");
  if (cl.forceCgi && !cl.page) {
    flushOutput(ctx);
    fputs(kErrorTitle, stderr);
    fputs("Error: the `-C' option needs an argument.\n", stderr);
    return -1;
  }
  char program[4096];
  if (!programPath(argv[0], program, sizeof program)) snprintf(program, sizeof program, "tarnix");
  prepareRequest(ctx, program, cl.page, cgi);
  const char *pageName = cl.page ? cl.page : derivedPageName(ctx, program);
  // The page is parsed and run on a stack of its own, large and watched:
  // nesting in a page (recursion, deep expressions) must end in a message.
  runOnLargeStack(ctx, processPageOnStack, const_cast<char *>(pageName));
  flushOutput(ctx);
  destroyContext(ctx);
  return 0;
}
