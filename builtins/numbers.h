// Number conversions of integer and real, apart from their argument handling.
#pragma once

#include <cstdint>

// A NUL-terminated text as an Integer of the base (0, or 2 to 36): blanks and
// tabs around the number are allowed, anything else makes it fail, as does a
// text without digits. Values beyond 32 bits are clamped. False on failure.
bool textToInteger(const char *text, int base, int32_t *out);

// A NUL-terminated text as a Real, blanks and tabs around it allowed. False
// when there is no number or something else follows it.
bool textToReal(const char *text, double *out);

// A Real truncated toward zero, keeping the low 32 bits of the whole number
// (infinities and NaN give 0).
int32_t truncateToInteger(double d);
