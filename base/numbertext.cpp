// Integer and real numbers as decimal text, without the printf machinery.
#include "base/numbertext.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// "00" to "99": two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of m backwards, ending just before `end`;
// returns where they start. Inline in its three callers: every number of a
// table's rows is written through it, and most have only a few digits.
[[gnu::always_inline]] inline char *writeDigitsBefore(char *end, uint64_t m) {
  char *p = end;
  while (m >= 100) {
    const char *pair = &kDigitPairs[(m % 100) * 2];
    m /= 100;
    *--p = pair[1];
    *--p = pair[0];
  }
  if (m >= 10) {
    *--p = kDigitPairs[m * 2 + 1];
    *--p = kDigitPairs[m * 2];
  } else {
    *--p = static_cast<char>('0' + m);
  }
  return p;
}

}  // namespace

namespace {

// 10^0 to 10^19.
struct PowersOfTen {
  uint64_t p[20];
};
constexpr PowersOfTen makePowersOfTen() {
  PowersOfTen t{};
  t.p[0] = 1;
  for (int i = 1; i < 20; i++) t.p[i] = t.p[i - 1] * 10;
  return t;
}
constexpr PowersOfTen kPowersOfTen = makePowersOfTen();

// The number of decimal digits of m (1 for 0): from its bit length
// (1233/4096 is just above log10(2)), one more where m reaches the next
// power of ten. Setting the lowest bit changes neither for any m but 0.
int digitCount(uint64_t m) {
  m |= 1;
  int bits = 64 - __builtin_clzll(m);
  int d = (bits * 1233) >> 12;
  return d + (m >= kPowersOfTen.p[d]);
}

}  // namespace

int formatInteger(char *out, int64_t v) {
  // Counts, flags and keys: up to four digits, without counting them.
  if (static_cast<uint64_t>(v) < 10000) {
    if (v < 10) {
      out[0] = static_cast<char>('0' + v);
      out[1] = '\0';
      return 1;
    }
    if (v < 100) {
      out[0] = kDigitPairs[v * 2];
      out[1] = kDigitPairs[v * 2 + 1];
      out[2] = '\0';
      return 2;
    }
    int n = v < 1000 ? 3 : 4;
    out[n] = '\0';
    writeDigitsBefore(out + n, static_cast<uint64_t>(v));
    return n;
  }
  // The magnitude as unsigned, so that INT64_MIN has one too.
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int n = digitCount(m) + (v < 0);
  out[n] = '\0';
  writeDigitsBefore(out + n, m);
  if (v < 0) out[0] = '-';
  return n;
}

namespace {

// An unsigned integer of 128 bits: the exact product of a mantissa and a
// power of five.
__extension__ typedef unsigned __int128 Wide;

// 5^0 to 5^27, the powers that fit into 63 bits.
constexpr int kMaxExactDecimals = 27;
struct PowersOfFive {
  uint64_t p[kMaxExactDecimals + 1];
};
constexpr PowersOfFive makePowersOfFive() {
  PowersOfFive t{};
  t.p[0] = 1;
  for (int i = 1; i <= kMaxExactDecimals; i++) t.p[i] = t.p[i - 1] * 5;
  return t;
}
constexpr PowersOfFive kPowersOfFive = makePowersOfFive();

// v * 10^decimals rounded to the nearest integer, ties to even, computed
// exactly: v is m * 2^e, so the product is m * 5^decimals * 2^(e+decimals),
// at most 116 bits before the shift. False when v is not finite or the
// result does not fit into 64 bits; *q is then untouched.
bool scaledMagnitude(double v, int decimals, uint64_t *q) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) return false;
  int e = -1074;  // subnormals and zero
  if (biased) m |= uint64_t{1} << 52, e = biased - 1075;
  if (m == 0) {
    *q = 0;
    return true;
  }
  Wide n = static_cast<Wide>(m) * kPowersOfFive.p[decimals];
  int shift = e + decimals;
  if (shift >= 0) {
    if (shift >= 64 || n >= (static_cast<Wide>(1) << (64 - shift))) return false;
    *q = static_cast<uint64_t>(n << shift);
    return true;
  }
  int s = -shift;
  // The usual case, a product and a shift of one word: in 64-bit steps.
  if (s < 64 && !static_cast<uint64_t>(n >> 64)) {
    uint64_t low = static_cast<uint64_t>(n);
    uint64_t whole = low >> s;
    uint64_t rest = low & ((uint64_t{1} << s) - 1);
    uint64_t half = uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (whole & 1))) whole++;
    *q = whole;
    return true;
  }
  // n < 2^116: below half of 2^s, it rounds to 0.
  if (s > 116) {
    *q = 0;
    return true;
  }
  Wide whole = n >> s;
  Wide rest = n & ((static_cast<Wide>(1) << s) - 1);
  Wide half = static_cast<Wide>(1) << (s - 1);
  if (rest > half || (rest == half && (whole & 1))) whole++;
  if (whole >> 64) return false;
  *q = static_cast<uint64_t>(whole);
  return true;
}

// The general conversion, for what the exact integer path cannot hold.
int formatRealWide(char *out, size_t size, double v, int decimals) {
  // to_chars rounds the exact binary value to nearest, ties to even, as the
  // C library's conversion does in the default rounding mode.
  std::to_chars_result r = std::to_chars(out, out + size - 1, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return -1;
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - out);
}

}  // namespace

int formatRealFixed(char *out, size_t size, double v, int decimals) {
  assert(size >= 1 && decimals >= 0 && decimals <= kMaxRealDecimals);
  uint64_t q;
  if (decimals > kMaxExactDecimals || !scaledMagnitude(v, decimals, &q))
    return formatRealWide(out, size, v, decimals);
  // The digits of q with a point before the last `decimals` and at least
  // one digit before it, written in place from the end.
  int digits = digitCount(q);
  if (digits < decimals + 1) digits = decimals + 1;
  bool negative = std::signbit(v);
  size_t length = negative + static_cast<size_t>(digits) + (decimals > 0);
  if (length + 1 > size) return -1;
  char *end = out + length;
  *end = '\0';
  uint64_t whole = q;
  char *point = end;
  if (decimals > 0) {
    // Beyond 19 decimals every digit of q is a decimal.
    uint64_t fraction = q;
    whole = 0;
    if (decimals < 20) {
      whole = q / kPowersOfTen.p[decimals];
      fraction = q % kPowersOfTen.p[decimals];
    }
    point = end - decimals;
    char *p = writeDigitsBefore(end, fraction);
    while (p > point) *--p = '0';
    *--point = '.';
  }
  writeDigitsBefore(point, whole);
  if (negative) out[0] = '-';
  return static_cast<int>(length);
}

int formatReal(char *out, double v) {
  int n = formatRealFixed(out, kRealTextSize, v, 6);
  assert(n > 0);
  return n;
}
