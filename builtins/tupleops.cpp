// The tuple and array rules: capacities, name order, slice bounds.
#include "builtins/tupleops.h"

#include <cstdint>

int64_t growthCapacity(int32_t oldCount, int64_t newCount) {
  if (newCount > INT32_MAX) return -1;
  int64_t capacity = 2 * newCount;
  if (capacity > 2000) capacity = static_cast<int64_t>(oldCount) + 1000;
  // One step can add more than 1000 fields: growing from 100 to 1500, the limited figure is only
  // 1100, so the new count itself is used.
  if (capacity < newCount) capacity = newCount;
  return capacity > INT32_MAX ? INT32_MAX : capacity;
}

int compareSpellings(const char *a, const char *b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (;; a++, b++) {
    int d = lower(static_cast<unsigned char>(*a)) - lower(static_cast<unsigned char>(*b));
    if (d || !*a) return d;
  }
}

void sliceBounds(int32_t count, int32_t from, int32_t to, int32_t *first, int32_t *end) {
  if (to > count) to = count;
  if (from < 0) from = 0;
  // A start past the end falls back to the last field: count 3, from 5, to 9 gives [2, 3), one
  // field rather than none.
  if (from >= count) from = count - 1;
  if (to < from) to = from;
  // Only an empty tuple leaves `from` at -1 here.
  if (from < 0) from = to = 0;
  *first = from;
  *end = to;
}
