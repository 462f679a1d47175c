// checkAlloc, the charged allocations and copies, the memory budget.
#include "base/memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/hooks.h"
#include "base/io.h"

#ifdef TARNIX_FUZZ
static void (*blockObserver)(void *) = nullptr;

void observeRequestBlocks(void (*observer)(void *block)) { blockObserver = observer; }

static void *handedOut(void *p) {
  if (blockObserver) blockObserver(p);
  return p;
}
#else
static inline void *handedOut(void *p) { return p; }
#endif

void *checkAlloc(RequestContext *ctx, void *p) {
  if (p) return p;
  static const char kText[] = "\nMALLOC: Not enough memory\n";
  if (ctx && ctx->io) logError(ctx, kText);
  fputs(kText, stderr);
  if (!ctx) exit(1);
  fatalExit(ctx, "No more virtual memory");
}

void chargeMemory(RequestContext *ctx, size_t n) {
  IoState *io = ctx->io;
  long long left = static_cast<long long>(io->memoryLeft) -
                   static_cast<long long>(n > INT_MAX ? INT_MAX : n) - (n > INT_MAX ? 1 : 0);
  io->memoryLeft = left < INT_MIN ? INT_MIN : static_cast<int32_t>(left);
  if (io->memoryLeft < 0) memoryLimitExceeded(ctx);
}

void *allocMemory(RequestContext *ctx, size_t n) {
  void *p = handedOut(checkAlloc(ctx, malloc(n ? n : 1)));
  chargeMemory(ctx, n);
  return p;
}

void *allocZeroed(RequestContext *ctx, size_t n) {
  void *p = handedOut(checkAlloc(ctx, calloc(1, n ? n : 1)));
  chargeMemory(ctx, n);
  return p;
}

void *reallocMemory(RequestContext *ctx, void *p, size_t n) {
  void *q = handedOut(checkAlloc(ctx, realloc(p, n ? n : 1)));
  chargeMemory(ctx, n);
  return q;
}

void freeMemory(RequestContext *, void *p) { free(p); }

char *copyChars(RequestContext *ctx, const char *s, size_t n) {
  char *c = static_cast<char *>(allocMemory(ctx, n + 1));
  memcpy(c, s, n);
  c[n] = '\0';
  return c;
}

char *copyString(RequestContext *ctx, const char *s) { return copyChars(ctx, s, strlen(s)); }

void setMemoryBudget(RequestContext *ctx, long long bytes) {
  // The budget is a signed 32-bit count: larger limits mean "unlimited".
  ctx->io->memoryLeft = bytes > INT_MAX ? INT_MAX : static_cast<int32_t>(bytes);
}

void memoryLimitExceeded(RequestContext *ctx) {
  // The error path below must not run out of budget a second time.
  ctx->io->memoryLeft = INT_MAX;
  logError(ctx, "tarnix program exceeded memory limit\n");
  restoreOutput(ctx);
  print(ctx->io->err, "</table></table></table><p>tarnix program exceeded memory limit\n");
  fatalExit(ctx, "Memory limit exeeded");
}
