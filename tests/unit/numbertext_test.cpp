// The printf-free number texts against the C library's "%d" and "%.Nf".
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/numbertext.h"

namespace {

std::string integerText(int64_t v) {
  char out[kIntegerTextSize];
  int n = formatInteger(out, v);
  EXPECT_EQ(static_cast<size_t>(n), strlen(out));
  return out;
}

std::string printfInteger(int64_t v) {
  char out[32];
  snprintf(out, sizeof out, "%lld", static_cast<long long>(v));
  return out;
}

std::string realText(double v) {
  char out[kRealTextSize];
  int n = formatReal(out, v);
  EXPECT_EQ(static_cast<size_t>(n), strlen(out));
  return out;
}

std::string printfReal(double v, int decimals = 6) {
  char out[kRealTextSize + kMaxRealDecimals];
  snprintf(out, sizeof out, "%.*f", decimals, v);
  return out;
}

double fromBits(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

TEST(NumberTextTest, IntegersAtTheEdges) {
  const int64_t cases[] = {
      0, 1, -1, 9, 10, -10, 99, 100, 101, 999, 1000, -1000, 123456789, -987654321,
      INT32_MAX, INT32_MIN, int64_t{INT32_MAX} + 1, int64_t{INT32_MIN} - 1,
      INT64_MAX, INT64_MIN, INT64_MIN + 1, INT64_MAX - 1,
  };
  for (int64_t v : cases) EXPECT_EQ(integerText(v), printfInteger(v)) << v;
  // Every small number, where up to four digits are written on their own.
  for (int64_t v = -10001; v <= 10001; v++) EXPECT_EQ(integerText(v), printfInteger(v)) << v;
  // Every power of ten, one below and one above, with both signs.
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1, p * 10 - 1})
      EXPECT_EQ(integerText(v), printfInteger(v)) << v;
  }
}

TEST(NumberTextTest, RealsAtTheEdges) {
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, -2.5, 3.14159, 1e-6, 5e-7, 4.9999995e-7,
      1.0000005, 0.0078125,  // 2^-7: an exact tie at six decimals, rounded to even
      0.0234375, -0.0078125, 999999.9999995, 1e15, 1e16, 1e17, 9007199254740992.0,
      9007199254740993.0, 123456789012345678.0, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0,
      1e21, 1e22, 1e23, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN,
      -DBL_TRUE_MIN, fromBits(0x000fffffffffffffull),  // the largest subnormal
      HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      double{INT32_MAX}, double{INT32_MIN}, 2147483647.5, -2147483648.5,
      // Values whose shortest exact form needs 15, 16 and 17 digits.
      0.123456789012345, 0.1234567890123456, 0.12345678901234568, 1.7976931348623157,
      4503599627370495.5, 4503599627370497.0,
  };
  for (double v : cases) EXPECT_EQ(realText(v), printfReal(v)) << printfReal(v);
}

TEST(NumberTextTest, RealsWithOtherDecimals) {
  const double cases[] = {0.0, -0.0, 0.125, 0.375, 2.5, -2.5, 0.005, 1.005, 99.995, 1e-300,
                          1e300, DBL_TRUE_MIN, 123.456, HUGE_VAL, -std::numeric_limits<double>::quiet_NaN()};
  for (int decimals : {0, 1, 2, 3, 10, 17, 20, 100, 400, kMaxRealDecimals}) {
    for (double v : cases) {
      char out[kRealTextSize + kMaxRealDecimals];
      int n = formatRealFixed(out, sizeof out, v, decimals);
      ASSERT_GT(n, 0);
      EXPECT_EQ(out, printfReal(v, decimals)) << decimals << " " << printfReal(v, decimals);
    }
  }
}

TEST(NumberTextTest, RealTooLongForItsRoom) {
  char out[8];
  EXPECT_EQ(formatRealFixed(out, sizeof out, 1234567.0, 0), 7);
  EXPECT_STREQ(out, "1234567");
  EXPECT_EQ(formatRealFixed(out, sizeof out, 12345678.0, 0), -1);
  EXPECT_EQ(formatRealFixed(out, sizeof out, 1.0, 6), -1);  // "1.000000" and the NUL
}

// Every number of decimals up to 30 against the C library: exact ties (odd
// multiples of 2^-(decimals+1)) and their neighbours on both sides, values
// around the largest 64-bit scaled magnitude, where one conversion hands over
// to the other, and random doubles of every size, all from a fixed seed.
TEST(NumberTextTest, FixedDecimalsAgreeWithPrintfAtTiesAndBounds) {
  std::mt19937_64 random(20270103);
  int failures = 0;
  auto check = [&](double v, int decimals) {
    char out[kRealTextSize + kMaxRealDecimals];
    int n = formatRealFixed(out, sizeof out, v, decimals);
    std::string expected = printfReal(v, decimals);
    if (n == static_cast<int>(expected.size()) && expected == out) return;
    if (failures++ < 10)
      ADD_FAILURE() << "%." << decimals << "f of " << printfReal(v, 40) << ": " << expected
                    << " written as " << (n < 0 ? std::string("(failed)") : std::string(out));
  };
  for (int decimals = 0; decimals <= 30; decimals++) {
    double unit = std::ldexp(1.0, -(decimals + 1));
    for (int i = 0; i < 3000; i++) {
      // Odd multiples of a small magnitude and of one near the 53-bit limit.
      uint64_t odd = (random() >> (i & 1 ? 12 : 44)) | 1;
      double tie = static_cast<double>(odd) * unit;
      for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, HUGE_VAL), -tie})
        check(v, decimals);
    }
    // 2^64 / 10^decimals and its neighbours.
    double edge = std::ldexp(1.0, 64) / std::pow(10.0, decimals);
    for (double v = std::nextafter(edge, 0.0), k = 0; k < 3; k++, v = std::nextafter(v, HUGE_VAL)) {
      check(v, decimals);
      check(-v, decimals);
      check(v * 0.999999, decimals);
    }
    for (int i = 0; i < 20000; i++) {
      uint64_t bits = random();
      double v = fromBits(bits);
      // Half of them of moderate size, where most page numbers are.
      if (i & 1) v = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 90) - 100);
      check(v, decimals);
    }
  }
  EXPECT_EQ(failures, 0);
}

// A million integers and a million reals from a fixed seed: random 64-bit and
// 32-bit integers, random bit patterns of doubles (every exponent, the
// subnormals, infinities and NaNs among them) and numbers of ordinary size
// with few decimals, where rounding at the sixth decimal matters most.
TEST(NumberTextTest, SeededSweepAgreesWithPrintf) {
  std::mt19937_64 random(20261218);
  int failures = 0;
  for (int i = 0; i < 1000000 && failures < 10; i++) {
    uint64_t bits = random();
    int64_t v = (i & 1) ? static_cast<int64_t>(bits) : static_cast<int32_t>(bits);
    if (integerText(v) != printfInteger(v)) {
      ADD_FAILURE() << "integer " << printfInteger(v) << " written as " << integerText(v);
      failures++;
    }
  }
  std::uniform_int_distribution<int> exponent(-9, 12);
  for (int i = 0; i < 1000000 && failures < 10; i++) {
    uint64_t bits = random();
    double d = fromBits(bits);
    if (i % 4 != 0) {
      // Mantissa bits scaled to a decimal magnitude, sometimes cut to a
      // few decimals so that the last digit is a near tie.
      d = static_cast<double>(bits >> 11) / 9007199254740992.0 * std::pow(10.0, exponent(random));
      if (i % 4 == 2) d = std::round(d * 1e7) / 1e7;
      if (bits & 1) d = -d;
    }
    if (realText(d) != printfReal(d)) {
      ADD_FAILURE() << "real " << printfReal(d) << " written as " << realText(d);
      failures++;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
