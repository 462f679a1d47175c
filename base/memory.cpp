// checkAlloc, the charged allocations and copies, the memory budget.
#include "base/memory.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/hooks.h"
#include "base/io.h"

namespace {

// The live blocks of the request in a persistent run: a set of addresses,
// open addressing with linear probing and deletion by backward shift, so
// that no tombstones pile up over the many requests of one process. The set
// itself is the process's, not the request's: it outlives every context.
struct BlockSet {
  uintptr_t *slots = nullptr;  // 0: free
  size_t mask = 0;             // slot count - 1
  size_t count = 0;
};
BlockSet tracked;
bool tracking = false;

constexpr size_t kInitialSlots = size_t{1} << 12;

size_t slotOf(uintptr_t p, size_t mask) { return ((p >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask; }

// The set with room for `slots` addresses, all free; false when the system
// has no memory for it.
bool makeSlots(BlockSet *set, size_t slots) {
  auto *fresh = static_cast<uintptr_t *>(calloc(slots, sizeof(uintptr_t)));
  if (!fresh) return false;
  set->slots = fresh;
  set->mask = slots - 1;
  set->count = 0;
  return true;
}

void insertSlot(BlockSet *set, uintptr_t p) {
  size_t i = slotOf(p, set->mask);
  while (set->slots[i] && set->slots[i] != p) i = (i + 1) & set->mask;
  if (!set->slots[i]) set->count++;
  set->slots[i] = p;
}

// Doubles the slots once half are used; false when there is no memory.
bool grow(BlockSet *set) {
  BlockSet bigger;
  if (!makeSlots(&bigger, (set->mask + 1) * 2)) return false;
  for (size_t i = 0; i <= set->mask; i++)
    if (set->slots[i]) insertSlot(&bigger, set->slots[i]);
  free(set->slots);
  *set = bigger;
  return true;
}

void recordBlock(RequestContext *ctx, void *block) {
  if ((tracked.count + 1) * 2 > tracked.mask + 1 && !grow(&tracked)) {
    // Without room to record it the block could not be given back.
    free(block);
    checkAlloc(ctx, nullptr);
  }
  insertSlot(&tracked, reinterpret_cast<uintptr_t>(block));
}

// Removes the address when it is recorded; false when it is not.
bool forgetBlock(uintptr_t p) {
  size_t i = slotOf(p, tracked.mask);
  while (tracked.slots[i] != p) {
    if (!tracked.slots[i]) return false;
    i = (i + 1) & tracked.mask;
  }
  // Backward shift: later entries of the probe run move into the gap.
  size_t gap = i;
  for (size_t j = (i + 1) & tracked.mask; tracked.slots[j]; j = (j + 1) & tracked.mask) {
    size_t home = slotOf(tracked.slots[j], tracked.mask);
    bool movable = gap <= j ? (home <= gap || home > j) : (home <= gap && home > j);
    if (!movable) continue;
    tracked.slots[gap] = tracked.slots[j];
    gap = j;
  }
  tracked.slots[gap] = 0;
  tracked.count--;
  return true;
}

}  // namespace

void trackRequestBlocks() {
  if (!tracked.slots && !makeSlots(&tracked, kInitialSlots)) {
    fputs("\nMALLOC: Not enough memory\n", stderr);
    exit(1);
  }
  tracking = true;
}

void releaseRequestBlocks() {
  if (!tracking) return;
  for (size_t i = 0; i <= tracked.mask; i++) {
    if (!tracked.slots[i]) continue;
    free(reinterpret_cast<void *>(tracked.slots[i]));
    tracked.slots[i] = 0;
  }
  tracked.count = 0;
  // A request that held very many blocks does not make every later request
  // sweep its table.
  if (tracked.mask + 1 > kInitialSlots * 64) {
    free(tracked.slots);
    tracked.slots = nullptr;
    trackRequestBlocks();
  }
}

size_t liveRequestBlocks() { return tracked.count; }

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
  if (tracking) recordBlock(ctx, p);
  chargeMemory(ctx, n);
  return p;
}

void *allocZeroed(RequestContext *ctx, size_t n) {
  void *p = handedOut(checkAlloc(ctx, calloc(1, n ? n : 1)));
  if (tracking) recordBlock(ctx, p);
  chargeMemory(ctx, n);
  return p;
}

void *reallocMemory(RequestContext *ctx, void *p, size_t n) {
  if (tracking && p) forgetBlock(reinterpret_cast<uintptr_t>(p));
  void *q = realloc(p, n ? n : 1);
  // A failed resize leaves the block as it was, still the request's.
  if (tracking) recordBlock(ctx, q ? q : p);
  q = handedOut(checkAlloc(ctx, q));
  chargeMemory(ctx, n);
  return q;
}

void freeMemory(RequestContext *, void *p) {
  if (tracking && p) forgetBlock(reinterpret_cast<uintptr_t>(p));
  free(p);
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
  print(ctx->io->err, "</table></table></table><p>tarnix program exceeded memory limit\n");
  fatalExit(ctx, "Memory limit exeeded");
}
