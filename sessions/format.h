// The layout of a session file: sizes, offsets and little-endian numbers.
#pragma once

#include <cstdint>
#include <cstring>

// Header: magic, identifier count, data size, client address, application key.
constexpr uint32_t kSessionMagic = 0x02B026B3;
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kHeaderIdentCount = 4;
constexpr uint32_t kHeaderDataSize = 8;
constexpr uint32_t kHeaderAddress = 12;
constexpr uint32_t kHeaderKey = 32;
constexpr uint32_t kHeaderTextSize = 20;  // at most 19 characters, then NUL bytes

// Name table records: identifier number and spelling length, both 16 bits,
// then the spelling; an end record of four zero bytes.
constexpr uint32_t kNameRecordSize = 4;
constexpr uint32_t kMaxStoredName = 0xFFFF;  // largest number and spelling length

// Tuple blocks of the data image: capacity, count, reference slot and the
// offset of the field array, then 24 bytes per field.
constexpr uint32_t kBlockHeaderSize = 16;
constexpr uint32_t kBlockCapacity = 0;
constexpr uint32_t kBlockCount = 4;
constexpr uint32_t kBlockFieldArray = 12;
constexpr uint32_t kFieldSize = 24;
constexpr uint32_t kFieldName = 0;
constexpr uint32_t kFieldType = 8;
constexpr uint32_t kFieldPayload = 16;
constexpr uint32_t kFieldLength = 20;  // of a String, after its text offset

inline uint16_t loadU16(const unsigned char *p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t loadU32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t loadU64(const unsigned char *p) {
  return loadU32(p) | static_cast<uint64_t>(loadU32(p + 4)) << 32;
}
inline void storeU16(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void storeU32(unsigned char *p, uint32_t v) {
  storeU16(p, v);
  storeU16(p + 2, v >> 16);
}
inline void storeU64(unsigned char *p, uint64_t v) {
  storeU32(p, static_cast<uint32_t>(v));
  storeU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline double loadReal(const unsigned char *p) {
  uint64_t bits = loadU64(p);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}
inline void storeReal(unsigned char *p, double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  storeU64(p, bits);
}
