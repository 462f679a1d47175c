// The session writer: the tuple tree laid out as tuple blocks, then written.
//
// Both passes walk the tree depth first, a tuple before the tuples of its
// fields and those in field order; a tuple met again (shared, or containing
// itself) is stored once, at the place the walk first reached it. The walk
// keeps its pending tuples on a work stack, so a deep tree costs memory, not
// machine stack.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/idents.h"
#include "base/memory.h"
#include "builtins/builtinerror.h"
#include "platform/descriptors.h"
#include "sessions/blockmap.h"
#include "sessions/session.h"

namespace {

// What the layout pass finds out about one save.
struct Layout {
  BlockMap offsets;      // tuple body -> offset of its block in the image
  TupleData **order;     // the bodies in the order their blocks are stored
  long orderCapacity;
  long blocks;
  uint64_t layoutSize;   // running size of the data image
  unsigned char *usedNames;  // a flag per identifier number
  Identifier identCount;
  uint32_t *renumber;    // stored number per identifier, or null when they agree
  uint32_t storedCount;  // the identifier count the header gives
  uint64_t nameTableSize;
};

constexpr uint64_t kMaxImage = 0x7FFFFFFF;

uint64_t roundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The size of a tuple's block with its texts and padding.
uint64_t blockSize(const TupleData *t) {
  uint64_t size = kBlockHeaderSize + uint64_t{kFieldSize} * static_cast<uint64_t>(t->count);
  for (int32_t i = 0; i < t->count; i++) {
    const Value &v = t->fields[i].value;
    if (v.type == TString) size += static_cast<uint64_t>(v.str.length) + 1;
  }
  return roundUp4(size);
}

void recordBlock(RequestContext *ctx, Layout *l, TupleData *t) {
  addBlock(ctx, &l->offsets, reinterpret_cast<uintptr_t>(t), static_cast<uint32_t>(l->layoutSize));
  if (l->blocks == l->orderCapacity) {
    void *storage = l->order;
    extendArray(ctx, &storage, &l->orderCapacity, sizeof(TupleData *));
    l->order = static_cast<TupleData **>(storage);
  }
  l->order[l->blocks++] = t;
}

// The layout pass: block offsets, the data size and the names in use. False
// when the image would outgrow the 32-bit offsets of the format.
bool layOut(RequestContext *ctx, Layout *l, TupleData *root) {
  WorkStack pending;
  initWorkStack(ctx, &pending);
  pushWork(ctx, &pending, reinterpret_cast<uintptr_t>(root));
  uint64_t item;
  bool fits = true;
  while (fits && popWork(&pending, &item)) {
    TupleData *t = reinterpret_cast<TupleData *>(item);
    uint32_t seen;
    if (findBlock(&l->offsets, item, &seen)) continue;
    recordBlock(ctx, l, t);
    l->layoutSize += blockSize(t);
    fits = l->layoutSize <= kMaxImage;
    for (int32_t i = 0; i < t->count; i++) l->usedNames[t->fields[i].name] = 1;
    // Pushed last to first, so that the first field's tuple is taken next.
    for (int32_t i = t->count; i-- > 0;)
      if (t->fields[i].value.type == TTuple)
        pushWork(ctx, &pending, reinterpret_cast<uintptr_t>(t->fields[i].value.tuple));
  }
  freeWorkStack(ctx, &pending);
  return fits;
}

// Numbers the names as they go into the name table. The table records carry
// 16-bit numbers and lengths: in a request with more identifiers than that,
// the names in use are numbered 1, 2, ... instead, which readers map like any
// other numbers.
void numberNames(RequestContext *ctx, Layout *l) {
  uint64_t size = kNameRecordSize;  // the end record
  uint32_t stored = 0;
  for (Identifier id = 1; id <= l->identCount; id++) {
    if (!l->usedNames[id]) continue;
    size_t length = identifierLength(ctx, id);
    if (length > kMaxStoredName) builtinError(ctx, "Session field name too long to be saved.");
    size += kNameRecordSize + length;
    stored++;
  }
  l->nameTableSize = size;
  l->storedCount = l->identCount;
  if (l->identCount <= kMaxStoredName) return;
  if (stored > kMaxStoredName) builtinError(ctx, "Too many session field names to be saved.");
  l->renumber = static_cast<uint32_t *>(allocZeroed(ctx, (l->identCount + 1) * sizeof(uint32_t)));
  stored = 0;
  for (Identifier id = 1; id <= l->identCount; id++)
    if (l->usedNames[id]) l->renumber[id] = ++stored;
  l->storedCount = stored;
}

uint32_t storedName(const Layout *l, Identifier id) { return l->renumber ? l->renumber[id] : id; }

void putHeaderText(unsigned char *at, const char *text) {
  size_t n = strlen(text);
  memcpy(at, text, n < kHeaderTextSize - 1 ? n : kHeaderTextSize - 1);
}

void writeHeader(unsigned char *h, const Layout *l, const char *address, const char *key) {
  storeU32(h, kSessionMagic);
  storeU32(h + kHeaderIdentCount, l->storedCount);
  storeU32(h + kHeaderDataSize, static_cast<uint32_t>(l->layoutSize));
  putHeaderText(h + kHeaderAddress, address);
  putHeaderText(h + kHeaderKey, key);
}

unsigned char *writeNameTable(RequestContext *ctx, unsigned char *p, const Layout *l) {
  for (Identifier id = 1; id <= l->identCount; id++) {
    if (!l->usedNames[id]) continue;
    size_t length = identifierLength(ctx, id);
    storeU16(p, storedName(l, id));
    storeU16(p + 2, static_cast<uint32_t>(length));
    memcpy(p + kNameRecordSize, identifierText(ctx, id), length);
    p += kNameRecordSize + length;
  }
  return p + kNameRecordSize;  // the end record, already zero
}

// One block at its offset: fields, then texts; the image is zeroed, so
// unused slots and padding need no writing.
void writeBlock(const Layout *l, unsigned char *image, uint32_t offset, const TupleData *t) {
  unsigned char *b = image + offset;
  storeU32(b + kBlockCapacity, static_cast<uint32_t>(t->count));
  storeU32(b + kBlockCount, static_cast<uint32_t>(t->count));
  storeU32(b + kBlockFieldArray, offset + kBlockHeaderSize);
  uint32_t text = offset + kBlockHeaderSize + kFieldSize * static_cast<uint32_t>(t->count);
  for (int32_t i = 0; i < t->count; i++) {
    const Field &f = t->fields[i];
    unsigned char *out = b + kBlockHeaderSize + kFieldSize * static_cast<uint32_t>(i);
    storeU32(out + kFieldName, storedName(l, f.name));
    storeU16(out + kFieldType, f.value.type);
    unsigned char *payload = out + kFieldPayload;
    switch (f.value.type) {
      case TInteger:
      case TBoolean:
        storeU32(payload, static_cast<uint32_t>(f.value.integer));
        break;
      case TReal:
        storeReal(payload, f.value.real);
        break;
      case TString:
        storeU32(payload, text);
        storeU32(out + kFieldLength, static_cast<uint32_t>(f.value.str.length));
        if (f.value.str.length) memcpy(image + text, f.value.str.text, static_cast<size_t>(f.value.str.length));
        text += static_cast<uint32_t>(f.value.str.length) + 1;
        break;
      case TTuple: {
        uint32_t child = 0;
        bool laidOut = findBlock(&l->offsets, reinterpret_cast<uintptr_t>(f.value.tuple), &child);
        assert(laidOut);
        (void)laidOut;
        storeU32(payload, child);
        break;
      }
      default:
        break;
    }
  }
}

void freeLayout(RequestContext *ctx, Layout *l) {
  freeBlockMap(ctx, &l->offsets);
  void *storage = l->order;
  releaseArray(ctx, &storage, &l->orderCapacity, sizeof(TupleData *));
  freeMemory(ctx, l->usedNames);
  freeMemory(ctx, l->renumber);
}

}  // namespace

void encodeSession(RequestContext *ctx, Value session, const char *key, SessionImage *image) {
  if (session.type != TTuple) builtinError(ctx, "Session data se must be a Tuple to be saved.");
  Layout l{};
  initBlockMap(ctx, &l.offsets);
  void *storage = nullptr;
  l.orderCapacity = 16;
  makeArray(ctx, &storage, &l.orderCapacity, sizeof(TupleData *));
  l.order = static_cast<TupleData **>(storage);
  l.identCount = identifierCount(ctx);
  l.usedNames = static_cast<unsigned char *>(allocZeroed(ctx, l.identCount + 1));
  image->bytes = nullptr;
  image->size = 0;
  if (!layOut(ctx, &l, session.tuple)) {
    freeLayout(ctx, &l);
    return;
  }
  numberNames(ctx, &l);
  image->size = kHeaderSize + l.nameTableSize + l.layoutSize;
  image->bytes = static_cast<unsigned char *>(allocZeroed(ctx, image->size));
  writeHeader(image->bytes, &l, sessionClientAddress(ctx), key);
  unsigned char *data = writeNameTable(ctx, image->bytes + kHeaderSize, &l);
  for (long i = 0; i < l.blocks; i++) {
    uint32_t offset = 0;
    findBlock(&l.offsets, reinterpret_cast<uintptr_t>(l.order[i]), &offset);
    writeBlock(&l, data, offset, l.order[i]);
  }
  freeLayout(ctx, &l);
}

bool writeSessionImage(RequestContext *ctx, int file, SessionImage *image) {
  if (!image->bytes) return false;
  // The magic goes first and comes back last: until the new header is
  // complete the file is no session file, never an old header over a new
  // image.
  static const unsigned char kNoMagic[4] = {};
  bool ok = writeAt(file, kNoMagic, sizeof kNoMagic, 0) &&
            writeAt(file, image->bytes + 4, image->size - 4, 4) &&
            writeAt(file, image->bytes, 4, 0);
  memcpy(ctx->session->header, image->bytes, kHeaderSize);
  freeMemory(ctx, image->bytes);
  image->bytes = nullptr;
  return ok;
}

bool writeSession(RequestContext *ctx, int file, Value session, const char *key) {
  SessionImage image;
  encodeSession(ctx, session, key, &image);
  return writeSessionImage(ctx, file, &image);
}
