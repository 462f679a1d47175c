// checkAlloc, the charged allocations and copies, the memory budget.
#include "base/memory.h"

#include <malloc.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/hooks.h"
#include "base/io.h"

namespace {

// In a persistent run every block carries a header that links it into the
// list of the request's live blocks, so that the end of the request can give
// back what is left in time proportional to it. The header keeps the block
// aligned as malloc aligns. The list is the process's, not the request's: it
// outlives every context.
struct alignas(16) BlockHeader {
  BlockHeader *prev;
  BlockHeader *next;
};
BlockHeader live = {&live, &live};
size_t liveCount = 0;
bool tracking = false;

void linkBlock(BlockHeader *h) {
  h->prev = &live;
  h->next = live.next;
  live.next->prev = h;
  live.next = h;
  liveCount++;
}

void unlinkBlock(BlockHeader *h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  liveCount--;
}

BlockHeader *headerOf(void *p) { return static_cast<BlockHeader *>(p) - 1; }

// The size with the header; SIZE_MAX when it does not fit, which malloc refuses.
size_t withHeader(size_t n) {
  n = n ? n : 1;
  return n > SIZE_MAX - sizeof(BlockHeader) ? SIZE_MAX : n + sizeof(BlockHeader);
}

// The block part of a fresh header block, linked; null stays null.
void *linked(void *h) {
  if (!h) return nullptr;
  linkBlock(static_cast<BlockHeader *>(h));
  return static_cast<BlockHeader *>(h) + 1;
}

}  // namespace

void trackRequestBlocks() { tracking = true; }

void freeRequestBlocks() {
  while (live.next != &live) {
    BlockHeader *h = live.next;
    unlinkBlock(h);
    free(h);
  }
}

size_t liveRequestBlocks() { return liveCount; }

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

void *acceptBlock(RequestContext *ctx, void *p, size_t n) {
  void *q = handedOut(checkAlloc(ctx, p));
  chargeMemory(ctx, n);
  return q;
}

void *allocMemory(RequestContext *ctx, size_t n) { return acceptBlock(ctx, allocUnchecked(n), n); }

void *allocUnchecked(size_t n) {
  return tracking ? linked(malloc(withHeader(n))) : malloc(n ? n : 1);
}

void *allocZeroed(RequestContext *ctx, size_t n) {
  void *p = tracking ? linked(calloc(1, withHeader(n))) : calloc(1, n ? n : 1);
  p = handedOut(checkAlloc(ctx, p));
  chargeMemory(ctx, n);
  return p;
}

void *reallocMemory(RequestContext *ctx, void *p, size_t n) {
  void *q;
  if (!tracking) {
    q = realloc(p, n ? n : 1);
  } else if (!p) {
    q = linked(malloc(withHeader(n)));
  } else {
    BlockHeader *h = headerOf(p);
    unlinkBlock(h);
    void *moved = realloc(h, withHeader(n));
    // A failed resize leaves the block as it was, still the request's.
    q = linked(moved ? moved : h);
    if (!moved) q = nullptr;
  }
  q = handedOut(checkAlloc(ctx, q));
  chargeMemory(ctx, n);
  return q;
}

size_t blockRoom(void *p) {
  if (!tracking) return malloc_usable_size(p);
  return malloc_usable_size(headerOf(p)) - sizeof(BlockHeader);
}

void freeMemory(RequestContext *, void *p) {
  if (!tracking || !p) {
    free(p);
    return;
  }
  BlockHeader *h = headerOf(p);
  unlinkBlock(h);
  free(h);
}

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
  print(ctx, ctx->io->err, "</table></table></table><p>tarnix program exceeded memory limit\n");
  fatalExit(ctx, "Memory limit exeeded");
}
