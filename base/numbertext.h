// Decimal text of numbers as the system writes them, without printf: the
// same bytes as "%d" for integers and "%.Nf" for reals.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest integer text: "-9223372036854775808" and the NUL.
constexpr size_t kIntegerTextSize = 21;
// Room for a real with six decimals: a sign, 309 integer digits, the point,
// six decimals and the NUL.
constexpr size_t kRealTextSize = 320;
// The largest number of decimals formatReal takes.
constexpr int kMaxRealDecimals = 1100;

// Writes v in decimal into out, which has room for kIntegerTextSize bytes,
// NUL-terminated; returns the number of characters before the NUL.
int formatInteger(char *out, int64_t v);

// Writes v with six decimals (as "%f" does, "nan", "inf" and their negative
// forms included) into out, which has room for kRealTextSize bytes,
// NUL-terminated; returns the number of characters before the NUL.
int formatReal(char *out, double v);

// As formatReal with `decimals` digits after the point (0 to
// kMaxRealDecimals, no point for 0) into `size` bytes; returns the length,
// or -1 when the text does not fit.
int formatRealFixed(char *out, size_t size, double v, int decimals);
