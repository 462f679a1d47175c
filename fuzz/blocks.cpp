// Tracking of request blocks across one fuzzed request. A real run keeps
// request memory until the process ends; a fuzzer runs millions of requests
// in one process and would grow without bound. The memory module shows each
// block it hands out; the sanitizer's free hook sees every free, including
// the plain free() of close operations; what is left is released here.
// The heap is then as it was before the request: what it holds more is
// counted, and a run whose requests keep memory between them stops.
#include "fuzz/blocks.h"
#include "fuzz/harness.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/memory.h"

namespace {

// Open addressing with linear probing; slots are cleared after each request
// through the log of the slots used, so a request costs what it allocated.
constexpr size_t kSlots = size_t{1} << 22;
constexpr size_t kMaxLive = kSlots / 2;  // beyond this, blocks are not recorded
const uintptr_t kFreed = 1;              // a slot whose block was freed

uintptr_t slots[kSlots];
uint32_t used[kMaxLive];
size_t usedCount = 0;
bool watching = false;

// What the requests of the run have kept between them, summed: first uses
// of the C library (time zone, locale) keep a few kilobytes once; anything
// that grows with the number of requests crosses the bound in seconds.
constexpr long long kMaxKept = 32ll << 20;
size_t heldBefore = 0;  // heap bytes in use when the request began
long long kept = 0;
long long requests = 0;
long long allowance = 0;  // kept by an outside library on every request

// The figure for the end of a run, next to libFuzzer's own statistics.
void reportKept() {
  fprintf(stderr, "stat::harness_kept_bytes:      %lld in %lld requests\n", kept, requests);
}

size_t slotOf(uintptr_t p) { return (p >> 4) * 0x9E3779B97F4A7C15ull >> 42; }

bool overflowed = false;  // this request had more live blocks than the table holds

void recordBlock(void *block) {
  if (!watching) return;
  if (usedCount == kMaxLive) {
    overflowed = true;
    return;
  }
  uintptr_t p = reinterpret_cast<uintptr_t>(block);
  size_t i = slotOf(p);
  while (slots[i] > kFreed) {
    if (slots[i] == p) return;  // a block resized in place
    i = (i + 1) & (kSlots - 1);
  }
  slots[i] = p;
  used[usedCount++] = static_cast<uint32_t>(i);
}

// Called by the sanitizer's allocator before any block is freed.
void forgetBlock(const volatile void *block) {
  if (!watching || !block) return;
  uintptr_t p = reinterpret_cast<uintptr_t>(block);
  for (size_t i = slotOf(p); slots[i]; i = (i + 1) & (kSlots - 1)) {
    if (slots[i] == p) {
      slots[i] = kFreed;
      return;
    }
  }
}

void noteMalloc(const volatile void *, size_t) {}

}  // namespace

void watchRequestBlocks() {
  static bool hooked = false;
  if (!hooked) {
    __sanitizer_install_malloc_and_free_hooks(noteMalloc, forgetBlock);
    observeRequestBlocks(recordBlock);
    atexit(reportKept);
    hooked = true;
  }
  heldBefore = __sanitizer_get_current_allocated_bytes();
  watching = true;
}

void releaseWatchedBlocks() {
  watching = false;
  for (size_t k = 0; k < usedCount; k++) {
    uintptr_t &slot = slots[used[k]];
    if (slot > kFreed) free(reinterpret_cast<void *>(slot));
    slot = 0;
  }
  usedCount = 0;
  // Blocks beyond the table were not recorded and stay: the harness's limit,
  // not the request's fault, so they are not counted.
  if (overflowed) {
    overflowed = false;
    return;
  }
  requests++;
  kept += static_cast<long long>(__sanitizer_get_current_allocated_bytes()) -
          static_cast<long long>(heldBefore) - allowance;
  if (kept <= kMaxKept) return;
  fprintf(stderr,
          "fuzz harness: the requests so far have kept %lld bytes of heap between them; "
          "something a request allocates outlives it\n",
          kept);
  // Where the live heap was allocated: what grows leads the list.
  __sanitizer_print_memory_profile(90, 8);
  abort();
}

void allowKeptPerRequest(long long bytes) { allowance = bytes; }
