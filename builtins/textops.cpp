// The byte-string work of the string functions: searches, counts, replaced lengths.
#include "builtins/textops.h"

#include <cassert>
#include <cstring>

#include "base/idents.h"

// Whether n bytes of text and pattern are equal, A-Z and a-z alike.
static bool matchesFolded(const char *text, const char *pattern, int32_t n) {
  // The casts keep bytes from 128 up from becoming negative table indexes where char is signed.
  for (int32_t i = 0; i < n; i++)
    if (kCaseFold[static_cast<unsigned char>(text[i])] !=
        kCaseFold[static_cast<unsigned char>(pattern[i])])
      return false;
  return true;
}

int32_t findFolded(const char *text, int32_t textLength, const char *pattern,
                   int32_t patternLength, int32_t start) {
  assert(start >= 0 && textLength >= 0 && patternLength >= 0);
  // A pattern longer than the text makes the bound negative, so the loop never runs.
  for (int32_t i = start; i <= textLength - patternLength; i++)
    if (matchesFolded(text + i, pattern, patternLength)) return i;
  return -1;
}

int32_t findLast(const char *text, int32_t textLength, const char *separator,
                 int32_t separatorLength) {
  // Walking backwards makes the first match the last occurrence: a comma in "a,b,c" is found at 3,
  // after one miss at 4.
  for (int32_t i = textLength - separatorLength; i >= 0; i--)
    if (memcmp(text + i, separator, static_cast<size_t>(separatorLength)) == 0) return i;
  return -1;
}

int32_t countOccurrences(const char *text, const char *pattern) {
  size_t step = strlen(pattern);
  assert(step > 0);
  int32_t n = 0;
  // Stepping over the whole pattern counts "aa" in "aaaaa" twice. An empty pattern would find the
  // same place forever.
  for (const char *hit = strstr(text, pattern); hit; hit = strstr(hit + step, pattern)) n++;
  return n;
}

int64_t replacedLength(int32_t textLength, int32_t occurrences, int32_t patternLength,
                       int32_t replacementLength) {
  // Ten bytes with three 2-byte patterns replaced by 5 bytes each give 10 + 3 * 3 = 19; a shorter
  // replacement makes the difference negative.
  return static_cast<int64_t>(textLength) +
         static_cast<int64_t>(occurrences) * (static_cast<int64_t>(replacementLength) - patternLength);
}
