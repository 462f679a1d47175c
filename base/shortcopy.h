// Short copies without the call of a general copy: most texts of a page,
// pieces of its output and fields of its rows are a few bytes long.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

// The longest text copyShort takes.
constexpr size_t kShortText = 64;

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that
// overlap in the middle.
template <typename Word>
inline void copyEnds(char *to, const char *from, size_t n) {
  Word a, b;
  __builtin_memcpy(&a, from, sizeof a);
  __builtin_memcpy(&b, from + n - sizeof b, sizeof b);
  __builtin_memcpy(to, &a, sizeof a);
  __builtin_memcpy(to + n - sizeof b, &b, sizeof b);
}

// Copies n bytes (at most kShortText) in a few moves without the call of a
// general copy; for the short texts of a page.
inline void copyShort(char *to, const char *from, size_t n) {
  assert(n <= kShortText);
  if (n > 16) {
    // Blocks of 16, the last one overlapping the one before.
    for (size_t i = 0; i + 16 < n; i += 16) __builtin_memcpy(to + i, from + i, 16);
    __builtin_memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    copyEnds<uint64_t>(to, from, n);
  } else if (n >= 4) {
    copyEnds<uint32_t>(to, from, n);
  } else if (n > 0) {
    // One, two or three bytes: the first, the middle and the last.
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
