// Allocation against the per-request memory budget.
#pragma once

#include <cstddef>

struct RequestContext;

// The check applied to every allocation result: a null pointer ends the run
// with "No more virtual memory"; any other pointer is returned unchanged.
void *checkAlloc(RequestContext *ctx, void *p);

// Subtracts n bytes from the budget; a budget below zero ends the run through
// memoryLimitExceeded. Called after an allocation has succeeded.
void chargeMemory(RequestContext *ctx, size_t n);

// Takes a block the caller allocated for the request with allocUnchecked:
// checks it as checkAlloc does, charges n bytes and returns it. The blocks
// of the allocations below pass here too.
void *acceptBlock(RequestContext *ctx, void *p, size_t n);

// Allocates n bytes (uninitialised), checked and charged.
void *allocMemory(RequestContext *ctx, size_t n);

// Allocates n zeroed bytes, checked and charged.
void *allocZeroed(RequestContext *ctx, size_t n);

// Resizes a block to n bytes; the whole new size is charged, as a fresh
// allocation would be (releasing never refunds the budget).
void *reallocMemory(RequestContext *ctx, void *p, size_t n);

// The bytes a block from the functions above can hold: at least the size it
// was allocated or last resized with, more where the allocator rounded up.
size_t blockRoom(void *p);

// Allocates n bytes (uninitialised) as allocMemory does, but neither checked
// nor charged: null when there is no memory. The caller checks and charges.
void *allocUnchecked(size_t n);

// Frees a block. Nothing is given back to the budget.
void freeMemory(RequestContext *ctx, void *p);

// A charged copy of a NUL-terminated string (length + 1 bytes).
char *copyString(RequestContext *ctx, const char *s);

// A charged, NUL-terminated copy of the first n bytes of s.
char *copyChars(RequestContext *ctx, const char *s, size_t n);

// Sets the budget to the given number of bytes (the memlimit setting).
void setMemoryBudget(RequestContext *ctx, long long bytes);

// Ends the run with the memory-limit message after the page's output.
[[noreturn]] void memoryLimitExceeded(RequestContext *ctx);

// Persistent runs only, before the first allocation: from here on every block
// the functions above hand out is recorded until freeMemory or reallocMemory
// gives it back, so that the end of a request can free what the request still
// holds. Such a block must never be handed to free() or realloc() itself.
void trackRequestBlocks();

// Frees every recorded block that is still live and forgets them all. Called
// once a request's context is destroyed; nothing may refer to its memory then.
void freeRequestBlocks();

// The number of recorded blocks still live.
size_t liveRequestBlocks();

#ifdef TARNIX_FUZZ
// Fuzzing builds only: every block handed out by the functions above is
// shown to the observer, so that a harness running many requests in one
// process can release what each request kept until its end.
void observeRequestBlocks(void (*observer)(void *block));
#endif

// Allocates a zeroed record of type T.
template <typename T> T *allocRecord(RequestContext *ctx) {
  return static_cast<T *>(allocZeroed(ctx, sizeof(T)));
}

// Allocates an uninitialised array of n records of type T.
template <typename T> T *allocArray(RequestContext *ctx, size_t n) {
  return static_cast<T *>(allocMemory(ctx, n * sizeof(T)));
}
