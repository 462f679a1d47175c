// Making, growing and releasing the dynamic arrays.
#include "base/dynarray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"

// Keeps arrays in a storage pointer and count owned by the caller; growing works out the old byte
// length from both count and element size, so it needs the size the array was made with.
size_t alignedElementSize(size_t size) {
  // 12 becomes 16 here; below 8 the loop takes over, turning 3 into 4 and 5 into 8.
  if (size >= 8) return size <= 8 ? 8 : (size + 7) & ~size_t{7};
  size_t a = 1;
  while (a < size) a <<= 1;
  return a;
}

void makeArray(RequestContext *ctx, void **storage, long *count, size_t elementSize) {
  size_t size = alignedElementSize(elementSize);
  long n = *count;
  if (size == 1) n = (n + 3) & ~3L;
  if (size == 2) n = (n + 1) & ~1L;
  size_t bytes = static_cast<size_t>(n) * size;
  void *p = allocUnchecked(bytes);
  if (!p) fputs("MakeArray: out of memory\n", stderr);
  *storage = acceptBlock(ctx, p, bytes);
  *count = n;
}

void extendArray(RequestContext *ctx, void **storage, long *count, size_t elementSize) {
  size_t size = alignedElementSize(elementSize);
  size_t oldBytes = static_cast<size_t>(*count) * size;
  void *p = allocUnchecked(oldBytes * 2);
  if (!p) fputs("ExtendArray: out of memory\n", stderr);
  p = acceptBlock(ctx, p, oldBytes * 2);
  // Copy before freeing the old block; a released array has null storage and count 0, so nothing
  // is copied.
  if (oldBytes) memcpy(p, *storage, oldBytes);
  freeMemory(ctx, *storage);
  *storage = p;
  *count *= 2;
}

void releaseArray(RequestContext *ctx, void **storage, long *count, size_t) {
  freeMemory(ctx, *storage);
  *storage = nullptr;
  *count = 0;
}
