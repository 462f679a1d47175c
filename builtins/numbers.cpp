// Text to integer and real, and real to integer.
#include "builtins/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

// The first byte that is neither a blank nor a tab.
static const char *skipBlanks(const char *s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

bool textToInteger(const char *text, int base, int32_t *out) {
  const char *s = skipBlanks(text);
  if (!*s) return false;
  if (base != 0 && (base < 2 || base > 36)) return false;
  char *end = nullptr;
  errno = 0;
  long n = strtol(s, &end, base);
  if (end == s) return false;
  if (*skipBlanks(end)) return false;
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  *out = static_cast<int32_t>(n);
  return true;
}

bool textToReal(const char *text, double *out) {
  const char *s = skipBlanks(text);
  if (!*s) return false;
  char *end = nullptr;
  double d = strtod(s, &end);
  if (end == s) return false;
  if (*skipBlanks(end)) return false;
  *out = d;
  return true;
}

int32_t truncateToInteger(double d) {
  if (!std::isfinite(d)) return 0;
  // fmod is exact, so this is the whole number modulo 2^32 for any size.
  double low = std::fmod(std::trunc(d), 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(low));
}
