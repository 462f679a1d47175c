// The name of the processor's data source, made from its version number.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest name makeDataSourceName writes, without the terminating NUL:
// "tarnixisapi" and 2147483648 as 21474836.48.
constexpr size_t kMaxDataSourceName = 22;

// Writes the data source name for version v (100 times the version number):
// "tarnix" and v / 100 with two decimals, or one when v is a multiple of 10
// (123 gives tarnix1.23, 130 tarnix1.3); for v < 1 "tarnixisapi" and -v in
// the same way, the web-server-module edition. size is at least
// kMaxDataSourceName + 1.
void makeDataSourceName(int32_t v, char *out, size_t size);
