// Rules of the tuple and array functions, apart from their argument handling.
#pragma once

#include <cstdint>

// The capacity ArAppend and ArConcat ask for when a tuple of oldCount fields
// grows to newCount: twice the new count, but only 1000 more than the old
// one once that exceeds 2000, and never less than the new count. -1 when the
// new count does not fit a tuple.
int64_t growthCapacity(int32_t oldCount, int64_t newCount);

// Compares two field-name spellings byte for byte with A-Z taken as a-z; a
// prefix sorts first. Negative, zero or positive.
int compareSpellings(const char *a, const char *b);

// The fields TuSlice copies, [*first, *end), for a tuple of `count` fields:
// `to` cut to the count, `from` to 0 and to the last field, `to` at least
// `from`. An empty tuple gives the empty range.
void sliceBounds(int32_t count, int32_t from, int32_t to, int32_t *first, int32_t *end);
