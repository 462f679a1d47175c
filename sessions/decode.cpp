// Decoding a session file image into tuples, with every number in it checked.
//
// The image comes from a file that anyone with access to the session
// directory may have changed, so nothing in it is trusted: the first pass
// walks the blocks from the one at offset 0 and checks every count, offset
// and length against the image, and adds up what the loaded data will take;
// only then is anything allocated for the data, and the second pass builds
// the tuples from blocks that are known to be sound.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/idents.h"
#include "base/memory.h"
#include "sessions/blockmap.h"
#include "sessions/session.h"

namespace {

constexpr int32_t kLoadedRefCount = 1000000;  // no release ever frees a loaded body

struct Decoder {
  const unsigned char *data;  // the data image
  uint64_t dataSize;
  Identifier *nameMap;        // stored number -> identifier, 0 when not in the table
  uint32_t nameLimit;         // entries of nameMap
  BlockMap blocks;            // block offset -> its number in load order
  uint32_t *blockOffsets;     // by number
  long blockCapacity;
  uint32_t blockCount;
  uint64_t fieldCount;        // of all blocks
  uint64_t textBytes;         // of all Strings, their NULs included
};

// Reads the name table starting at `p`; the data image follows it. False
// when the table is malformed or runs past the end.
bool readNames(RequestContext *ctx, Decoder *d, const unsigned char *bytes, size_t size) {
  uint32_t identCount = loadU32(bytes + kHeaderIdentCount);
  // Stored numbers have 16 bits whatever the count says, so the map never
  // needs more than 65536 entries.
  d->nameLimit = (identCount < kMaxStoredName ? identCount : kMaxStoredName) + 1;
  d->nameMap = static_cast<Identifier *>(allocZeroed(ctx, d->nameLimit * sizeof(Identifier)));
  size_t at = kHeaderSize;
  uint32_t previous = 0;
  for (;;) {
    if (size - at < kNameRecordSize) return false;
    uint32_t number = loadU16(bytes + at);
    uint32_t length = loadU16(bytes + at + 2);
    at += kNameRecordSize;
    if (number == 0) {
      if (length != 0) return false;
      break;
    }
    // Increasing numbers, each within the count, each with a spelling.
    if (number <= previous || number >= d->nameLimit || length == 0) return false;
    if (size - at < length) return false;
    d->nameMap[number] = internIdentifier(ctx, reinterpret_cast<const char *>(bytes + at), length);
    previous = number;
    at += length;
  }
  uint64_t dataSize = loadU32(bytes + kHeaderDataSize);
  if (dataSize > size - at || dataSize < kBlockHeaderSize) return false;
  d->data = bytes + at;
  d->dataSize = dataSize;
  return true;
}

bool knownName(const Decoder *d, uint32_t name) {
  return name == 0 || (name < d->nameLimit && d->nameMap[name] != 0);
}

// Checks one field and queues the block of a Tuple field.
bool checkField(RequestContext *ctx, Decoder *d, const unsigned char *f, WorkStack *pending) {
  if (!knownName(d, loadU32(f + kFieldName))) return false;
  uint32_t type = loadU16(f + kFieldType);
  if (type > TTuple) return false;
  if (type == TString) {
    uint64_t text = loadU32(f + kFieldPayload);
    int32_t length = static_cast<int32_t>(loadU32(f + kFieldLength));
    if (length < 0 || text + static_cast<uint64_t>(length) >= d->dataSize) return false;
    if (d->data[text + static_cast<uint64_t>(length)] != 0) return false;
    d->textBytes += static_cast<uint64_t>(length) + 1;
  }
  if (type == TTuple) pushWork(ctx, pending, loadU32(f + kFieldPayload));
  return true;
}

// Checks the block at the offset and its fields; the blocks it refers to go
// on the work stack.
bool checkBlock(RequestContext *ctx, Decoder *d, uint64_t offset, WorkStack *pending) {
  // Blocks start on multiples of 4 and hold their field array right after
  // their 16 header bytes.
  if (offset % 4 || offset + kBlockHeaderSize > d->dataSize) return false;
  const unsigned char *b = d->data + offset;
  int32_t count = static_cast<int32_t>(loadU32(b + kBlockCount));
  if (count < 0 || loadU32(b + kBlockFieldArray) != offset + kBlockHeaderSize) return false;
  uint64_t end = offset + kBlockHeaderSize + uint64_t{kFieldSize} * static_cast<uint64_t>(count);
  if (end > d->dataSize) return false;
  d->fieldCount += static_cast<uint64_t>(count);
  for (int32_t i = 0; i < count; i++)
    if (!checkField(ctx, d, b + kBlockHeaderSize + kFieldSize * static_cast<uint64_t>(i), pending))
      return false;
  return true;
}

void numberBlock(RequestContext *ctx, Decoder *d, uint32_t offset) {
  addBlock(ctx, &d->blocks, offset, d->blockCount);
  if (d->blockCount == d->blockCapacity) {
    void *storage = d->blockOffsets;
    extendArray(ctx, &storage, &d->blockCapacity, sizeof(uint32_t));
    d->blockOffsets = static_cast<uint32_t *>(storage);
  }
  d->blockOffsets[d->blockCount++] = offset;
}

// The first pass. Blocks of a sound image do not overlap, so the blocks and
// texts found can never add up to more than the image; a file whose numbers
// claim otherwise (blocks laid over one another to multiply the work) fails.
bool checkBlocks(RequestContext *ctx, Decoder *d) {
  WorkStack pending;
  initWorkStack(ctx, &pending);
  pushWork(ctx, &pending, 0);
  uint64_t offset;
  uint64_t stored = 0;  // bytes of blocks and texts found
  bool sound = true;
  while (sound && popWork(&pending, &offset)) {
    uint32_t seen;
    if (findBlock(&d->blocks, offset, &seen)) continue;
    uint64_t fieldsBefore = d->fieldCount, textsBefore = d->textBytes;
    sound = checkBlock(ctx, d, offset, &pending);
    if (!sound) break;
    numberBlock(ctx, d, static_cast<uint32_t>(offset));
    stored += kBlockHeaderSize + kFieldSize * (d->fieldCount - fieldsBefore) +
              (d->textBytes - textsBefore);
    sound = stored <= d->dataSize;
  }
  freeWorkStack(ctx, &pending);
  return sound;
}

// The second pass: bodies, field arrays and texts in one new area, each
// block's Tuple fields pointing at the bodies of their blocks.
TupleData *buildTuples(RequestContext *ctx, Decoder *d) {
  size_t bodies = sizeof(TupleData) * d->blockCount;
  size_t fields = sizeof(Field) * d->fieldCount;
  // One spare byte keeps even the field array of an empty last block inside
  // the area, where releases recognise it.
  size_t size = bodies + fields + d->textBytes + 1;
  SessionArea *area = static_cast<SessionArea *>(allocMemory(ctx, sizeof(SessionArea) + size));
  area->size = size;
  keepSessionArea(ctx, area);
  auto *tuples = reinterpret_cast<TupleData *>(area + 1);
  Field *nextFields = reinterpret_cast<Field *>(reinterpret_cast<char *>(tuples) + bodies);
  char *nextText = reinterpret_cast<char *>(nextFields) + fields;
  for (uint32_t n = 0; n < d->blockCount; n++) {
    const unsigned char *b = d->data + d->blockOffsets[n];
    int32_t count = static_cast<int32_t>(loadU32(b + kBlockCount));
    TupleData *t = &tuples[n];
    t->capacity = count;
    t->count = count;
    t->refCount = kLoadedRefCount;
    t->fields = nextFields;
    nextFields += count;
    for (int32_t i = 0; i < count; i++) {
      const unsigned char *f = b + kBlockHeaderSize + kFieldSize * static_cast<uint64_t>(i);
      Field *out = &t->fields[i];
      out->name = d->nameMap[loadU32(f + kFieldName)];
      out->value = Value{};
      out->value.type = loadU16(f + kFieldType);
      const unsigned char *payload = f + kFieldPayload;
      switch (out->value.type) {
        case TInteger:
        case TBoolean:
          out->value.integer = static_cast<int32_t>(loadU32(payload));
          break;
        case TReal:
          out->value.real = loadReal(payload);
          break;
        case TString: {
          int32_t length = static_cast<int32_t>(loadU32(f + kFieldLength));
          memcpy(nextText, d->data + loadU32(payload), static_cast<size_t>(length) + 1);
          out->value.str.text = nextText;
          out->value.str.length = length;
          nextText += length + 1;
          break;
        }
        case TTuple: {
          uint32_t number = 0;
          bool checked = findBlock(&d->blocks, loadU32(payload), &number);
          assert(checked);
          (void)checked;
          out->value.tuple = &tuples[number];
          break;
        }
        default:
          break;
      }
    }
  }
  return tuples;
}

void freeDecoder(RequestContext *ctx, Decoder *d) {
  freeMemory(ctx, d->nameMap);
  freeBlockMap(ctx, &d->blocks);
  void *storage = d->blockOffsets;
  releaseArray(ctx, &storage, &d->blockCapacity, sizeof(uint32_t));
}

}  // namespace

bool decodeSessionImage(RequestContext *ctx, const unsigned char *bytes, size_t size,
                        Value *tuple) {
  if (size < kHeaderSize || loadU32(bytes) != kSessionMagic) return false;
  Decoder d{};
  initBlockMap(ctx, &d.blocks);
  void *storage = nullptr;
  d.blockCapacity = 16;
  makeArray(ctx, &storage, &d.blockCapacity, sizeof(uint32_t));
  d.blockOffsets = static_cast<uint32_t *>(storage);
  bool sound = readNames(ctx, &d, bytes, size) && checkBlocks(ctx, &d);
  if (sound) {
    *tuple = Value{};
    tuple->type = TTuple;
    tuple->tuple = buildTuples(ctx, &d);
  }
  freeDecoder(ctx, &d);
  return sound;
}
