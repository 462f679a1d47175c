// Unit tests of division by a constant through its multiplier.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "interpreter/divisor.h"

namespace {

// Dividends that meet the edges of every divisor: the ends of the range,
// the values around zero, around multiples of d and of |d| + 1, and random
// ones.
std::vector<int32_t> dividendsFor(int32_t d, std::mt19937 *random) {
  std::vector<int32_t> out = {INT_MIN, INT_MIN + 1, INT_MIN + 2, INT_MAX, INT_MAX - 1, INT_MAX - 2};
  for (int32_t n = -70; n <= 70; n++) out.push_back(n);
  int64_t magnitude = d < 0 ? -static_cast<int64_t>(d) : d;
  for (int64_t k : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{1000}, INT_MAX / magnitude,
                    INT_MAX / magnitude - 1, (INT_MAX / magnitude) / 2}) {
    for (int64_t base : {k * magnitude, -k * magnitude, k * (magnitude + 1), -k * (magnitude + 1)}) {
      for (int64_t delta = -2; delta <= 2; delta++) {
        int64_t n = base + delta;
        if (n >= INT_MIN && n <= INT_MAX) out.push_back(static_cast<int32_t>(n));
      }
    }
  }
  std::uniform_int_distribution<int32_t> any(INT_MIN, INT_MAX);
  for (int i = 0; i < 20000; i++) out.push_back(any(*random));
  // Small dividends, where most pages' are.
  std::uniform_int_distribution<int32_t> small(-100000, 100000);
  for (int i = 0; i < 5000; i++) out.push_back(small(*random));
  return out;
}

TEST(IntegerDivisor, AgreesWithTheHardwareForEveryKindOfDivisor) {
  std::vector<int32_t> divisors = {2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 25, 60, 100, 125, 641, 1000, 3600, 65535,
                                   65536, 65537, 86400, 1000000, 1000003, 6700417, 0x40000001, INT_MAX - 1,
                                   INT_MAX, INT_MIN, INT_MIN + 1};
  for (int k = 2; k < 31; k++) divisors.push_back(int32_t{1} << k);
  // Every 2^k + 1 and 2^k - 1: their multipliers need the largest shifts.
  for (int k = 2; k < 31; k++) {
    divisors.push_back((int32_t{1} << k) + 1);
    divisors.push_back((int32_t{1} << k) - 1);
  }
  size_t positive = divisors.size();
  for (size_t i = 0; i < positive; i++)
    if (divisors[i] != INT_MIN) divisors.push_back(-divisors[i]);
  std::mt19937 random(20270103);
  for (int i = 0; i < 200; i++) {
    int32_t d = std::uniform_int_distribution<int32_t>(INT_MIN, INT_MAX)(random);
    if (d < -1 || d > 1) divisors.push_back(d);
  }
  for (int32_t d : divisors) {
    ASSERT_TRUE(hasMultiplier(d)) << d;
    IntegerDivisor dv = makeIntegerDivisor(d);
    ASSERT_GE(dv.shift, 32) << d;
    ASSERT_LE(dv.shift, 62) << d;
    int failures = 0;
    for (int32_t n : dividendsFor(d, &random)) {
      if (divideBy(dv, n) != n / d || remainderBy(dv, n) != n % d) {
        ADD_FAILURE() << n << " by " << d << ": " << divideBy(dv, n) << " and " << remainderBy(dv, n) << ", not "
                      << n / d << " and " << n % d;
        if (++failures == 5) break;
      }
    }
  }
}

}  // namespace
