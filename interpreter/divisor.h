// Integer division and remainder by a constant through a multiplication.
//
// A division instruction is translated once and runs many times: the
// multiplier and shift that stand for its constant divisor are worked out
// at translation, and each run multiplies, which is far shorter than the
// hardware's division on the chain of a loop's sum. The results are those of
// C's / and % on int32_t for every dividend.
#pragma once

#include <cassert>
#include <cstdint>

// A constant divisor as the runner divides by it: for |divisor| >= 2 (0, 1
// and -1 keep the hardware's way, with its rules),
// trunc(n / |divisor|) == ((n * multiplier) >> shift) + (n < 0), the product
// taken in 64 bits.
struct IntegerDivisor {
  int32_t divisor;
  uint32_t multiplier;
  uint32_t magnitude;  // |divisor|, as unsigned (2^31 for the smallest Integer)
  uint8_t shift;       // 32 to 62
  int8_t sign;         // -1 when the divisor is below zero, else 0
  uint16_t unused;
};
static_assert(sizeof(IntegerDivisor) == 16, "two to an instruction's room");

// Whether the constant d gets a multiplier.
constexpr bool hasMultiplier(int32_t d) { return d < -1 || d > 1; }

// The multiplier of d. For the smallest shift p >= 32 whose m = floor(2^p / |d|) + 1
// has an error e = m|d| - 2^p (0 < e <= |d|) with e * 2^31 <= 2^p, n*m / 2^p
// exceeds n / |d| by less than one step of 1/|d| for every |n| <= 2^31: its
// floor is that of n / |d| for n >= 0, and one below the truncated quotient
// for n < 0 (e > 0 keeps the exact negative multiples below theirs).
// p = 31 + ceil(log2 |d|) always qualifies, and there m < 2^32 - 2.
constexpr IntegerDivisor makeIntegerDivisor(int32_t d) {
  assert(hasMultiplier(d));
  uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  IntegerDivisor r{d, 0, magnitude, 0, d < 0 ? int8_t{-1} : int8_t{0}, 0};
  for (unsigned p = 32;; p++) {
    uint64_t power = uint64_t{1} << p;
    uint64_t m = power / magnitude + 1;
    uint64_t e = m * magnitude - power;
    if ((e << 31) > power) continue;
    r.multiplier = static_cast<uint32_t>(m);
    r.shift = static_cast<uint8_t>(p);
    return r;
  }
}

// floor(n / |divisor|): one below the truncated quotient for a negative n.
inline int32_t flooredQuotient(const IntegerDivisor &dv, int32_t n) {
  int64_t t = static_cast<int64_t>(n) * static_cast<int64_t>(dv.multiplier);
  return static_cast<int32_t>(t >> dv.shift);
}

// n / divisor, as C's / on int32_t.
inline int32_t divideBy(const IntegerDivisor &dv, int32_t n) {
  int32_t q = flooredQuotient(dv, n) - (n >> 31);
  // The truncated quotient by -d is the opposite of the one by d (|q| < 2^30).
  return (q ^ dv.sign) - dv.sign;
}

// n % divisor, as C's % on int32_t (the sign of n's): the same by d and by
// -d. The correction for a negative n is taken off n, beside the multiplying.
inline int32_t remainderBy(const IntegerDivisor &dv, int32_t n) {
  uint32_t base = static_cast<uint32_t>(n) - (static_cast<uint32_t>(n >> 31) & dv.magnitude);
  uint32_t q = static_cast<uint32_t>(flooredQuotient(dv, n));
  return static_cast<int32_t>(base - q * dv.magnitude);
}
