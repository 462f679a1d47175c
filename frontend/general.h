// Bit helpers used to size buffers.
#pragma once

#include <cstdint>

// Position of the highest set bit of x (0 for x = 0 and x = 1).
constexpr unsigned floorLog2(uint32_t x) {
  unsigned n = 0;
  while (x >>= 1) n++;
  return n;
}

// 2^n for n from 0 to 31.
constexpr uint32_t powerOfTwo(unsigned n) { return uint32_t{1} << n; }
