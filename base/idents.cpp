// Interning names and finding their text, without regard to letter case.
#include "base/idents.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/fixednames.h"
#include "base/memory.h"

void fixedNamesFoldTogether();  // no constant expression: stops the build

namespace {

struct IdentEntry {
  uint32_t length;    // bytes of the spelling
  uint32_t number;    // the identifier
  IdentEntry *link;   // next entry of the same bucket
  char chars[];       // first spelling, NUL-terminated
};

constexpr unsigned kInitialBuckets = 256;
constexpr long kInitialSlots = 1024;

constexpr unsigned char foldOf(unsigned c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// A hash of every byte, folded: names that share their first and last
// bytes and their length (f1 ... f99999 of a form) must not share a bucket.
constexpr uint32_t hashOf(const char *s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ foldOf(static_cast<unsigned char>(s[i]))) * 16777619u;
  return h;
}

constexpr size_t spellingLength(const char *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

constexpr bool sameFolded(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (foldOf(static_cast<unsigned char>(a[i])) != foldOf(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The fixed names by hash: open addressing, probed from the hash's low
// bits; an id of 0 marks a free slot (the empty name is answered before).
struct FixedSlot {
  uint32_t hash;
  Identifier id;
};
constexpr unsigned kFixedSlots = 512;
static_assert(kFixedNameCount * 3 < kFixedSlots, "the fixed-name index needs free slots");

struct FixedIndex {
  FixedSlot slots[kFixedSlots];
  uint8_t lengths[kFixedNameCount];
};

constexpr Identifier probeFixed(const FixedIndex &x, uint32_t h, const char *s, size_t n) {
  for (unsigned i = h & (kFixedSlots - 1);; i = (i + 1) & (kFixedSlots - 1)) {
    const FixedSlot &slot = x.slots[i];
    if (slot.id == 0) return 0;
    if (slot.hash == h && x.lengths[slot.id] == n && sameFolded(kFixedNames[slot.id], s, n))
      return slot.id;
  }
}

constexpr FixedIndex makeFixedIndex() {
  FixedIndex x{};
  for (Identifier id = 1; id < kFixedNameCount; id++) {
    const char *name = kFixedNames[id];
    size_t n = spellingLength(name);
    x.lengths[id] = static_cast<uint8_t>(n);
    uint32_t h = hashOf(name, n);
    if (n == 0 || probeFixed(x, h, name, n) != 0) fixedNamesFoldTogether();
    unsigned i = h & (kFixedSlots - 1);
    while (x.slots[i].id != 0) i = (i + 1) & (kFixedSlots - 1);
    x.slots[i] = FixedSlot{h, id};
  }
  return x;
}

constexpr FixedIndex kFixedIndex = makeFixedIndex();

}  // namespace

struct IdentTable {
  IdentEntry **buckets;           // most recently entered entry of each bucket
  unsigned bucketCount;           // a power of two; grows with the identifiers
  Identifier highest;             // highest number in use
  long capacity;                  // slots of the index array
  IdentEntry **index;             // identifier number -> entry
};

#define F(c) foldOf(c)
#define ROW(b) F(b), F(b + 1), F(b + 2), F(b + 3), F(b + 4), F(b + 5), F(b + 6), F(b + 7)
#define ROW64(b) ROW(b), ROW(b + 8), ROW(b + 16), ROW(b + 24), ROW(b + 32), ROW(b + 40), \
    ROW(b + 48), ROW(b + 56)
const unsigned char kCaseFold[256] = {ROW64(0), ROW64(64), ROW64(128), ROW64(192)};
#undef ROW64
#undef ROW
#undef F

static inline unsigned bucketOf(const IdentTable *t, uint32_t hash) {
  return hash & (t->bucketCount - 1);
}

// Doubles the buckets once there are two identifiers per bucket, so that
// chains stay short however many names a request enters.
static void growBuckets(RequestContext *ctx, IdentTable *t) {
  unsigned count = t->bucketCount * 2;
  IdentEntry **buckets = allocArray<IdentEntry *>(ctx, count);
  for (unsigned i = 0; i < count; i++) buckets[i] = nullptr;
  t->bucketCount = count;
  // Oldest first, so that each chain keeps the newest entry at its head.
  for (Identifier id = kFixedNameCount; id <= t->highest; id++) {
    IdentEntry *e = t->index[id];
    unsigned b = bucketOf(t, hashOf(e->chars, e->length));
    e->link = buckets[b];
    buckets[b] = e;
  }
  freeMemory(ctx, t->buckets);
  t->buckets = buckets;
}

static bool sameSpelling(const IdentEntry *e, const unsigned char *s, size_t n) {
  if (e->length != n) return false;
  const unsigned char *t = reinterpret_cast<const unsigned char *>(e->chars);
  for (size_t i = n; i-- > 0;)
    if (kCaseFold[t[i]] != kCaseFold[s[i]]) return false;
  return true;
}

// A new entry for the spelling. Charged before it is made: a charge over the
// budget ends the run, and the entry would be lost to the table's close.
static IdentEntry *newEntry(RequestContext *ctx, const char *chars, size_t n, Identifier number,
                            IdentEntry *link) {
  chargeMemory(ctx, n + 13);
  IdentEntry *e = static_cast<IdentEntry *>(checkAlloc(ctx, malloc(sizeof(IdentEntry) + n + 1)));
  e->length = static_cast<uint32_t>(n);
  e->number = number;
  e->link = link;
  memcpy(e->chars, chars, n);
  e->chars[n] = '\0';
  return e;
}

Identifier internIdentifier(RequestContext *ctx, const char *chars, size_t n) {
  if (n == 0) return 0;
  IdentTable *t = ctx->idents;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(chars);
  uint32_t hash = hashOf(chars, n);
  if (Identifier fixed = probeFixed(kFixedIndex, hash, chars, n)) return fixed;
  unsigned b = bucketOf(t, hash);
  for (IdentEntry *e = t->buckets[b]; e; e = e->link)
    if (sameSpelling(e, s, n)) return e->number;
  // The table counts the entry only once it is in the index: making the
  // room or the entry may end the run, and the close frees every entry it
  // counts.
  Identifier id = t->highest + 1;
  if (static_cast<long>(id) == t->capacity) {
    void *storage = t->index;
    extendArray(ctx, &storage, &t->capacity, sizeof(IdentEntry *));
    t->index = static_cast<IdentEntry **>(storage);
  }
  IdentEntry *e = newEntry(ctx, chars, n, id, t->buckets[b]);
  t->index[id] = e;
  t->highest = id;
  t->buckets[b] = e;
  if (id - kFixedNameCount >= 2 * t->bucketCount) growBuckets(ctx, t);
  return id;
}

Identifier internName(RequestContext *ctx, const char *text) {
  return internIdentifier(ctx, text, strlen(text));
}

const char *identifierText(RequestContext *ctx, Identifier id) {
  if (id < kFixedNameCount) return kFixedNames[id];
  assert(id <= ctx->idents->highest);
  return ctx->idents->index[id]->chars;
}

size_t identifierLength(RequestContext *ctx, Identifier id) {
  if (id < kFixedNameCount) return kFixedIndex.lengths[id];
  assert(id <= ctx->idents->highest);
  return ctx->idents->index[id]->length;
}

Identifier identifierCount(RequestContext *ctx) { return ctx->idents->highest; }

void writeIdentifier(RequestContext *ctx, FILE *file, Identifier id) {
  fputs(identifierText(ctx, id), file);
}

void beginIdents(RequestContext *ctx) {
  IdentTable *t = allocRecord<IdentTable>(ctx);
  void *storage = nullptr;
  t->capacity = kInitialSlots;
  makeArray(ctx, &storage, &t->capacity, sizeof(IdentEntry *));
  t->index = static_cast<IdentEntry **>(storage);
  t->bucketCount = kInitialBuckets;
  t->buckets = allocArray<IdentEntry *>(ctx, kInitialBuckets);
  for (unsigned i = 0; i < kInitialBuckets; i++) t->buckets[i] = nullptr;
  // The fixed names have no entries; their slots of the index stay unused.
  t->highest = kFixedNameCount - 1;
  ctx->idents = t;
}

void closeIdents(RequestContext *ctx) {
  IdentTable *t = ctx->idents;
  if (!t) return;
  for (Identifier id = t->highest; id >= kFixedNameCount; id--) free(t->index[id]);
  freeMemory(ctx, t->index);
  freeMemory(ctx, t->buckets);
  freeMemory(ctx, t);
  ctx->idents = nullptr;
}
