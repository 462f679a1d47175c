// Byte-string operations of the string functions, apart from their argument
// handling.
#pragma once

#include <cstdint>

// The first position from start on (start >= 0) up to textLength -
// patternLength at which the pattern matches with A-Z and a-z alike; -1 for
// none. An empty pattern matches at start when start <= textLength.
int32_t findFolded(const char *text, int32_t textLength, const char *pattern,
                   int32_t patternLength, int32_t start);

// The last position of the separator in the text, comparing byte for byte
// over the lengths; -1 for none. An empty separator matches at the end.
int32_t findLast(const char *text, int32_t textLength, const char *separator,
                 int32_t separatorLength);

// The number of non-overlapping occurrences of a non-empty NUL-terminated
// pattern in a NUL-terminated text, searched left to right.
int32_t countOccurrences(const char *text, const char *pattern);

// The length of a text with `occurrences` patterns replaced, computed without
// overflow.
int64_t replacedLength(int32_t textLength, int32_t occurrences, int32_t patternLength,
                       int32_t replacementLength);

// Longest result of a replacement: results of kSubstLimit bytes or more fail.
constexpr int32_t kSubstLimit = 32767;
