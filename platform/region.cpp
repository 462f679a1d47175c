// Large regions of address space reserved with mmap and backed by large pages.
#include "platform/region.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>

void *reserveRegion(size_t size) {
  assert(size > 0 && size % kRegionAlign == 0);
  // Over-reserve by one granule so that an aligned start lies inside, then
  // trim both ends.
  size_t span = size + kRegionAlign;
  void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = (raw + kRegionAlign - 1) & ~(uintptr_t{kRegionAlign} - 1);
  if (start > raw) munmap(p, start - raw);
  uintptr_t end = start + size;
  if (raw + span > end) munmap(reinterpret_cast<void *>(end), raw + span - end);
  // Advice only: without large pages the region still works, one small page
  // at a time.
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(start), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(start);
}
