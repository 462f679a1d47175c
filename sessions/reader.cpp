// The session reader: the header with its two security checks, then the rest.
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "builtins/builtinerror.h"
#include "platform/descriptors.h"
#include "runtime/config.h"
#include "sessions/session.h"

namespace {

// A NUL-padded header text: at most 19 characters.
size_t headerTextLength(const unsigned char *text) {
  size_t n = 0;
  while (n < kHeaderTextSize - 1 && text[n]) n++;
  return n;
}

bool sameHeaderText(const unsigned char *stored, const char *given, size_t givenLength) {
  size_t n = headerTextLength(stored);
  return n == givenLength && memcmp(stored, given, n) == 0;
}

void checkHeader(RequestContext *ctx, const unsigned char *header, const char *key) {
  const Configuration *cfg = ctx->io->config;
  const char *address = sessionClientAddress(ctx);
  // The address was cut to 19 characters when it was stored; an IPv6
  // address is often longer, so the current one is compared as it would
  // have been stored.
  size_t addressLength = strlen(address);
  if (addressLength > kHeaderTextSize - 1) addressLength = kHeaderTextSize - 1;
  if (configSwitch(cfg, CfgSessionIpCheck) &&
      !sameHeaderText(header + kHeaderAddress, address, addressLength))
    builtinError(ctx, "Security check, session continued from a different IP.");
  // The whole key is compared: a key of 20 or more characters never matches.
  if (!sameHeaderText(header + kHeaderKey, key, strlen(key)))
    builtinError(ctx, "Security check, wrong session application.");
}

// Reads bytes [from, to) of the file into the buffer; false when the file
// ended before `to`.
bool readRange(int file, unsigned char *buffer, uint64_t from, uint64_t to) {
  return readAt(file, buffer + from, to - from, from) == static_cast<int64_t>(to - from);
}

// What nameTableEnd answers when the first `size` bytes end inside the table.
constexpr uint64_t kTableGoesOn = ~uint64_t{0};

// Where the name table ends, when its end record lies within the first
// `size` bytes; kTableGoesOn when the bytes end inside a sound table; 0 when
// the records break the decoder's rules (numbers increasing within the
// identifier count, spellings not empty), so that a foreign file is refused
// without reading more of it.
uint64_t nameTableEnd(const unsigned char *bytes, uint64_t size) {
  uint32_t identCount = loadU32(bytes + kHeaderIdentCount);
  uint32_t previous = 0;
  uint64_t at = kHeaderSize;
  while (size - at >= kNameRecordSize) {
    uint32_t number = loadU16(bytes + at);
    uint32_t length = loadU16(bytes + at + 2);
    at += kNameRecordSize;
    if (number == 0) return length == 0 ? at : 0;
    if (number <= previous || number > identCount || length == 0) return 0;
    previous = number;
    if (size - at < length) return kTableGoesOn;
    at += length;
  }
  return kTableGoesOn;
}

// How much of the file to read at first: the image and room for the names.
// Bytes behind the image (left by a longer session written before) are read
// only when the name table turns out to reach into them.
constexpr uint64_t kNameRoom = 16384;

// Reads bytes [have, want) of the file into the buffer, grown to `want`.
bool readMore(RequestContext *ctx, int file, SessionImage *image, uint64_t want) {
  uint64_t have = image->size;
  image->bytes = static_cast<unsigned char *>(reallocMemory(ctx, image->bytes, want));
  image->size = want;
  return readRange(file, image->bytes, have, want);
}

// Reads the file from its header up to the end of its data image into a
// charged buffer; false when the file is too short for what it claims or
// its name table is malformed.
bool readImage(RequestContext *ctx, int file, uint64_t fileSize, SessionImage *image) {
  uint64_t dataSize = loadU32(image->bytes + kHeaderDataSize);
  uint64_t have = kHeaderSize + dataSize + kNameRoom;
  if (have > fileSize) have = fileSize;
  if (!readMore(ctx, file, image, have)) return false;
  uint64_t names;
  // A name table longer than the room given it: the buffer doubles while
  // the records read so far are sound, so it stays within twice the table.
  while ((names = nameTableEnd(image->bytes, have)) == kTableGoesOn && have < fileSize) {
    have = have * 2 < fileSize ? have * 2 : fileSize;
    if (!readMore(ctx, file, image, have)) return false;
  }
  if (!names || names == kTableGoesOn) return false;
  uint64_t end = names + dataSize;
  if (end > fileSize) return false;
  return end <= have || readMore(ctx, file, image, end);
}

}  // namespace

int readSession(RequestContext *ctx, int file, const char *key) {
  unsigned char *header = ctx->session->header;
  if (readAt(file, header, kHeaderSize, 0) != kHeaderSize) return -1;
  if (loadU32(header) != kSessionMagic) return -1;
  checkHeader(ctx, header, key);
  int64_t fileSize = descriptorSize(file);
  uint64_t dataSize = loadU32(header + kHeaderDataSize);
  // Nothing is allocated for a size the file cannot hold.
  if (fileSize < kHeaderSize || dataSize > static_cast<uint64_t>(fileSize) - kHeaderSize) return -1;
  SessionImage image;
  image.bytes = static_cast<unsigned char *>(allocMemory(ctx, kHeaderSize));
  image.size = kHeaderSize;
  memcpy(image.bytes, header, kHeaderSize);
  Value loaded;
  bool sound = readImage(ctx, file, static_cast<uint64_t>(fileSize), &image) &&
               decodeSessionImage(ctx, image.bytes, image.size, &loaded);
  freeMemory(ctx, image.bytes);
  if (!sound) return -1;
  Value *se = &ctx->values->se;
  Value old = *se;
  *se = loaded;
  releaseValue(ctx, &old);
  return 0;
}
