// Interning names and finding their text, without regard to letter case.
#include "base/idents.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/memory.h"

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

// A hash of every byte, folded: names that share their first and last
// bytes and their length (f1 ... f99999 of a form) must not share a bucket.
static inline uint32_t hashOf(const unsigned char *s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ kCaseFold[s[i]]) * 16777619u;
  return h;
}

static inline unsigned bucketOf(const IdentTable *t, const unsigned char *s, size_t n) {
  if (n == 0) return 0;
  return hashOf(s, n) & (t->bucketCount - 1);
}

// Doubles the buckets once there are two identifiers per bucket, so that
// chains stay short however many names a request enters.
static void growBuckets(RequestContext *ctx, IdentTable *t) {
  unsigned count = t->bucketCount * 2;
  IdentEntry **buckets = allocArray<IdentEntry *>(ctx, count);
  for (unsigned i = 0; i < count; i++) buckets[i] = nullptr;
  t->bucketCount = count;
  // Oldest first, so that each chain keeps the newest entry at its head.
  for (Identifier id = 0; id <= t->highest; id++) {
    IdentEntry *e = t->index[id];
    unsigned b = bucketOf(t, reinterpret_cast<const unsigned char *>(e->chars), e->length);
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

static IdentEntry *newEntry(RequestContext *ctx, const char *chars, size_t n, Identifier number,
                            IdentEntry *link) {
  IdentEntry *e = static_cast<IdentEntry *>(checkAlloc(ctx, malloc(sizeof(IdentEntry) + n + 1)));
  chargeMemory(ctx, n + 13);
  e->length = static_cast<uint32_t>(n);
  e->number = number;
  e->link = link;
  memcpy(e->chars, chars, n);
  e->chars[n] = '\0';
  return e;
}

Identifier internIdentifier(RequestContext *ctx, const char *chars, size_t n) {
  IdentTable *t = ctx->idents;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(chars);
  unsigned b = bucketOf(t, s, n);
  for (IdentEntry *e = t->buckets[b]; e; e = e->link)
    if (sameSpelling(e, s, n)) return e->number;
  Identifier id = ++t->highest;
  if (static_cast<long>(id) == t->capacity) {
    void *storage = t->index;
    extendArray(ctx, &storage, &t->capacity, sizeof(IdentEntry *));
    t->index = static_cast<IdentEntry **>(storage);
  }
  IdentEntry *e = newEntry(ctx, chars, n, id, t->buckets[b]);
  t->index[id] = e;
  t->buckets[b] = e;
  if (id >= 2 * t->bucketCount) growBuckets(ctx, t);
  return id;
}

Identifier internName(RequestContext *ctx, const char *text) {
  return internIdentifier(ctx, text, strlen(text));
}

const char *identifierText(RequestContext *ctx, Identifier id) {
  assert(id <= ctx->idents->highest);
  return ctx->idents->index[id]->chars;
}

size_t identifierLength(RequestContext *ctx, Identifier id) {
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
  IdentEntry *empty = newEntry(ctx, "", 0, 0, nullptr);
  t->index[0] = empty;
  t->buckets[0] = empty;
  ctx->idents = t;
}

void closeIdents(RequestContext *ctx) {
  IdentTable *t = ctx->idents;
  if (!t) return;
  for (Identifier id = t->highest; id >= 1; id--) free(t->index[id]);
  free(t->index[0]);
  freeMemory(ctx, t->index);
  freeMemory(ctx, t->buckets);
  freeMemory(ctx, t);
  ctx->idents = nullptr;
}
