// Tracking of request blocks across one fuzzed request. A real run keeps
// request memory until the process ends; a fuzzer runs millions of requests
// in one process and would grow without bound. The memory module shows each
// block it hands out; the sanitizer's free hook sees every free, including
// the plain free() of close operations; what is left is released here.
#include "fuzz/blocks.h"

#include <sanitizer/allocator_interface.h>

#include <cstdint>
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

size_t slotOf(uintptr_t p) { return (p >> 4) * 0x9E3779B97F4A7C15ull >> 42; }

void recordBlock(void *block) {
  if (!watching || usedCount == kMaxLive) return;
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
    hooked = true;
  }
  watching = true;
}

void releaseRequestBlocks() {
  watching = false;
  for (size_t k = 0; k < usedCount; k++) {
    uintptr_t &slot = slots[used[k]];
    if (slot > kFreed) free(reinterpret_cast<void *>(slot));
    slot = 0;
  }
  usedCount = 0;
}
