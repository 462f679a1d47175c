// One fuzzed request: the context, the trap for fatal ends, the clean-up.
#include "fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/value.h"
#include "driver/context.h"
#include "errors/fatal.h"
#include "fuzz/blocks.h"
#include "interpreter/stack.h"

namespace {

// The budget of a fuzzed request: far below the fuzzer's own memory limit,
// so that a page that allocates without end meets the memory-limit page.
constexpr long long kBudget = 256ll << 20;

struct Request {
  void (*body)(RequestContext *, void *);
  void *arg;
  jmp_buf fatal;
};

Request *current = nullptr;
FILE *nullDevice = nullptr;
char workDir[256];
int fuzzerDir = -1;  // the fuzzer's own working directory, for its paths

// The fatal exit ends the request, not the process: back to runOnStack.
[[noreturn]] void catchFatal(RequestContext *) { longjmp(current->fatal, 1); }

void runOnStack(RequestContext *ctx, void *arg) {
  Request *r = static_cast<Request *>(arg);
  if (setjmp(r->fatal) == 0) r->body(ctx, r->arg);
}

// The descriptors of the 64 from the lowest free one that are open, one
// bit each: the request's files are opened among them.
struct Descriptors {
  int first;
  uint64_t open;
};

Descriptors openDescriptors(int first) {
  Descriptors d{first, 0};
  for (int k = 0; k < 64; k++)
    if (fcntl(first + k, F_GETFD) >= 0) d.open |= uint64_t{1} << k;
  return d;
}

// The lowest free descriptor: where files opened by the request begin.
int lowestFreeDescriptor() {
  int fd = dup(0);
  close(fd);
  return fd;
}

// A request closes what it opened, on a fatal end through its close
// operations. A file left open is a finding: its stream would stay allocated
// for the rest of the run, and the descriptors would run out.
void checkFilesClosed(Descriptors before) {
  uint64_t left = openDescriptors(before.first).open & ~before.open;
  if (!left) return;
  int fd = before.first + __builtin_ctzll(left);
  char link[64], target[512] = "?";
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n > 0) target[n] = '\0';
  fprintf(stderr, "fuzz harness: the request left descriptor %d open (%s)\n", fd, target);
  abort();
}

// The files a request leaves in the working directory go with it at exit.
void removeWorkDirectory() {
  std::error_code failed;
  std::filesystem::remove_all(workDir, failed);
}

}  // namespace

void setUpHarness() {
  snprintf(workDir, sizeof workDir, "%s/tarnix-fuzz-XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  fuzzerDir = open(".", O_RDONLY | O_DIRECTORY);
  if (!mkdtemp(workDir) || fuzzerDir < 0) {
    perror("fuzz harness: working directory");
    exit(2);
  }
  atexit(removeWorkDirectory);
  nullDevice = fopen("/dev/null", "wb");
  setFatalTrap(catchFatal);
}

void runRequest(void (*body)(RequestContext *ctx, void *arg), void *arg) {
  // The request runs in its directory, as a page runs in its own.
  if (chdir(workDir) != 0) {
    perror("fuzz harness: entering the working directory");
    exit(2);
  }
  Descriptors files = openDescriptors(lowestFreeDescriptor());
  watchRequestBlocks();
  RequestContext *ctx = createContext();
  ctx->io->out = nullDevice;
  ctx->io->err = nullDevice;
  setMemoryBudget(ctx, kBudget);
  makeEmptyTuple(ctx, &ctx->values->ff);
  Request r{body, arg, {}};
  current = &r;
  runOnLargeStack(ctx, runOnStack, &r);
  current = nullptr;
  restoreOutput(ctx);
  destroyContext(ctx);
  releaseWatchedBlocks();
  checkFilesClosed(files);
  if (fchdir(fuzzerDir) != 0) {
    perror("fuzz harness: leaving the working directory");
    exit(2);
  }
}

void writeWorkFile(const char *name, const uint8_t *data, size_t size) {
  FILE *f = fopen(workPath(name), "wb");
  if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
    perror("fuzz harness: writing a work file");
    exit(2);
  }
}

const char *workPath(const char *name) {
  static char path[512];
  snprintf(path, sizeof path, "%s/%s", workDir, name);
  return path;
}
