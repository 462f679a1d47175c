// Integer and real numbers as decimal text, without the printf machinery.
#include "base/numbertext.h"

#include <cassert>
#include <charconv>
#include <cstring>

namespace {

// "00" to "99": two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

int formatInteger(char *out, int64_t v) {
  char digits[kIntegerTextSize];
  char *p = digits + sizeof digits;
  // The magnitude as unsigned, so that INT64_MIN has one too.
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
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
  if (v < 0) *--p = '-';
  int n = static_cast<int>(digits + sizeof digits - p);
  memcpy(out, p, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

int formatRealFixed(char *out, size_t size, double v, int decimals) {
  assert(size >= 1 && decimals >= 0 && decimals <= kMaxRealDecimals);
  // to_chars rounds the exact binary value to nearest, ties to even, as the
  // C library's conversion does in the default rounding mode.
  std::to_chars_result r = std::to_chars(out, out + size - 1, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return -1;
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - out);
}

int formatReal(char *out, double v) {
  int n = formatRealFixed(out, kRealTextSize, v, 6);
  assert(n > 0);
  return n;
}
