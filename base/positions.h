// Source positions: line and column in one 32-bit word, plus the file name.
#pragma once

#include <cstdint>

struct Position {
  uint32_t word;     // line in the low 16 bits, column in the high 16 bits
  const char *file;  // name the source was opened under; shared, not copied
};

constexpr Position NoPosition{0, nullptr};

constexpr uint32_t positionWord(unsigned line, unsigned column) {
  return (line & 0xffffu) | ((column & 0xffffu) << 16);
}
constexpr unsigned positionLine(uint32_t word) { return word & 0xffffu; }
constexpr unsigned positionColumn(uint32_t word) { return word >> 16; }

constexpr Position makePosition(unsigned line, unsigned column, const char *file) {
  return Position{positionWord(line, column), file};
}

// Compares lines, then columns; file names are not compared. Returns -1, 0, 1.
int comparePositions(Position a, Position b);
