// Data source names from version numbers.
#include "installer/dsnname.h"

#include <cassert>
#include <cstdio>

// The digits are taken from the integer, so no version prints with a
// rounding error of v * 0.01.
void makeDataSourceName(int32_t v, char *out, size_t size) {
  assert(size > kMaxDataSourceName);
  const char *prefix = v >= 1 ? "tarnix" : "tarnixisapi";
  // -INT32_MIN does not fit in 32 bits.
  int64_t n = v >= 1 ? v : -static_cast<int64_t>(v);
  long long whole = n / 100;
  int hundredths = static_cast<int>(n % 100);
  if (hundredths % 10 == 0)
    snprintf(out, size, "%s%lld.%d", prefix, whole, hundredths / 10);
  else
    snprintf(out, size, "%s%lld.%02d", prefix, whole, hundredths);
}
