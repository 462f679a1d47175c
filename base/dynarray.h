// Growable arrays whose storage and count are held by the user.
#pragma once

#include <cstddef>

struct RequestContext;

// Rounds the element size up to its alignment (power of two, at most 8) and
// the count up (multiple of 4 for size 1, even for size 2), allocates
// count x size bytes and writes storage and the rounded count back.
void makeArray(RequestContext *ctx, void **storage, long *count, size_t elementSize);

// Doubles the array, keeping its contents.
void extendArray(RequestContext *ctx, void **storage, long *count, size_t elementSize);

void releaseArray(RequestContext *ctx, void **storage, long *count, size_t elementSize);

// The element size after rounding up to its alignment.
size_t alignedElementSize(size_t elementSize);
