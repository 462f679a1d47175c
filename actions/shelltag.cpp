// The shell tag: the command line, its private output file, the process and
// its watcher, and the output copied into the page.
#include "actions/shell.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "actions/reflected.h"
#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "frontend/system.h"
#include "frontend/tree.h"
#include "interpreter/handover.h"
#include "interpreter/raise.h"
#include "interpreter/statements.h"
#include "interpreter/trace.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tempfile.h"
#include "runtime/config.h"

namespace {

// The longest command a shell tag's body may render to.
constexpr size_t kShellTextSize = 32767;
// Room for the output file's name, and for " > " with the name quoted.
constexpr size_t kFileNameSize = 4096;
constexpr size_t kRedirectSize = 2 * kFileNameSize + 8;
// Room for a message with the whole command line in it.
constexpr size_t kMessageSize = kShellTextSize + kRedirectSize + 128;
// The watcher only waits; it needs little stack.
constexpr size_t kWatcherStack = 64 * 1024;

// What the watcher thread is handed.
struct Watch {
  ChildProcess *process;
  std::atomic<int32_t> *done;  // set to 1 once the watcher is through
};

void trimTrailingBlanks(char *text) {
  size_t n = strlen(text);
  while (n > 0 && strchr("\n\r\t ", text[n - 1])) n--;
  text[n] = '\0';
}

// The directory for output files: the shelltemp setting, else /tmp.
const char *shellDirectory(RequestContext *ctx) {
  const char *dir = configText(ctx->io->config, CfgShellTemp);
  return dir && *dir ? dir : "/tmp";
}

// Creates a new, private output file whose name holds the time, the process
// id and a random part, so that no other run can meet it. Returns 0 or the
// error number.
int createOutputFile(RequestContext *ctx, char *name, size_t size) {
  int rc = 0;
  for (int attempt = 0; attempt < 8; attempt++) {
    // Without random bytes the attempt number still gives a fresh name.
    uint32_t nonce = static_cast<uint32_t>(attempt);
    randomBytes(&nonce, sizeof nonce);
    int n = snprintf(name, size, "%s%c%lld-%d-%08x.tnx", shellDirectory(ctx), '\\',
                     static_cast<long long>(unixTime()), processId(), nonce);
    if (n < 0 || static_cast<size_t>(n) >= size) return ENAMETOOLONG;
    rc = createPrivateFile(name);
    if (rc != EEXIST) return rc;
  }
  return rc;
}

// Appends " > " and the output file's system path to the command, quoted for
// the shell when it holds anything but plain path characters.
void appendRedirection(char *command, const char *name) {
  char path[kFileNameSize];
  bool fits = toSystemPath(name, path, sizeof path);
  assert(fits);
  (void)fits;
  bool plain = strspn(path, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
               strlen(path);
  char *p = command + strlen(command);
  p += sprintf(p, " > ");
  if (plain) {
    strcpy(p, path);
    return;
  }
  *p++ = '\'';
  for (const char *s = path; *s; s++) {
    if (*s == '\'') {
      memcpy(p, "'\\''", 4);
      p += 4;
      continue;
    }
    *p++ = *s;
  }
  *p++ = '\'';
  *p = '\0';
}

// The watcher thread: the command gets its time; after that it is killed
// with everything it started, and given the same time again to go.
void watchCommand(void *closure) {
  Watch *w = static_cast<Watch *>(closure);
  if (!waitForProcess(w->process, kShellTimeoutMs)) {
    killProcessGroup(w->process);
    waitForProcess(w->process, kShellTimeoutMs);
  }
  w->done->store(1, std::memory_order_release);
}

// Raises one of the two failure messages with the number and the command
// line (escaped: the page may have put form input into it), after the output
// file (when one was made) is gone.
[[noreturn]] void failCommand(RequestContext *ctx, const char *format, int code,
                              const char *command, const char *outputFile, FILE *stray,
                              Position at) {
  if (outputFile) removeFile(outputFile);
  if (stray) fclose(stray);
  char message[kMessageSize];
  snprintf(message, sizeof message, format, code, escapedForPage(ctx, command));
  raiseError(ctx, message, at);
}

// Copies what the command wrote to the stream into the page.
void copyStream(RequestContext *ctx, FILE *f) {
  rewind(f);
  char piece[1024];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, f)) > 0) putChars(ctx, piece, n, ctx->io->out);
}

// Copies the output file into the page in pieces, every byte as written.
void copyOutput(RequestContext *ctx, const char *name) {
  int slot = openFile(ctx, name);
  if (slot < 0) return;
  char piece[1024];
  size_t n;
  while ((n = readFile(ctx, slot, piece, sizeof piece)) > 0) putChars(ctx, piece, n, ctx->io->out);
  closeFile(ctx, slot);
}

}  // namespace

void shellTag(RequestContext *ctx, Node *shell) {
  assert(shell->kind == TKshell);
  Position at = nodePosition(shell);
  char command[kShellTextSize + 1 + kRedirectSize];
  renderWhole(ctx, command, kShellTextSize, static_cast<BodyNode *>(shell)->body, kNullValue,
              "Shell command is too long", at);
  trimTrailingBlanks(command);

  char outputFile[kFileNameSize];
  int rc = createOutputFile(ctx, outputFile, sizeof outputFile);
  appendRedirection(command, outputFile);
  if (rc != 0)
    failCommand(ctx, "error during execution of shell command: return code is %d, command='%s'",
                rc, command, nullptr, nullptr, at);
  // A command's own standard output goes to the page ahead of its output
  // file. A persistent run's standard output is no page, so that output is
  // caught in an anonymous file and copied in first.
  FILE *stray = nullptr;
  if (ctx->io->variables) {
    stray = tmpfile();
    if (!stray)
      failCommand(ctx, "error during execution of shell command: return code is %d, command='%s'",
                  errno, command, outputFile, nullptr, at);
  }
  if (isTracing(ctx)) {
    putString(ctx, "Shell ", ctx->io->out);
    writeHtmlEscaped(ctx, command);
    putString(ctx, "\n", ctx->io->out);
  }
  flushOutput(ctx);

  ChildProcess process;
  rc = startCommand(command, ctx->io->variables, stray ? streamDescriptor(stray) : -1, &process);
  if (rc != 0)
    failCommand(ctx, "error during execution of shell command: return code is %d, command='%s'",
                rc, command, outputFile, stray, at);
  std::atomic<int32_t> done{0};
  Watch watch = {&process, &done};
  rc = runOnThread(watchCommand, &watch, kWatcherStack);
  if (rc != 0) {
    killProcessGroup(&process);
    waitForProcess(&process, kShellTimeoutMs);
    releaseProcess(&process);
    failCommand(ctx, "exception during execution of shell command: return code is %d , command='%s'",
                rc, command, outputFile, stray, at);
  }
  assert(done.load(std::memory_order_acquire) == 1);
  releaseProcess(&process);
  if (stray) {
    copyStream(ctx, stray);
    fclose(stray);
  }
  copyOutput(ctx, outputFile);
  removeFile(outputFile);
}

void runShellTag(RequestContext *ctx, Node *shell, Value) { shellTag(ctx, shell); }
