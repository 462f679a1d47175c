// Bit-set operations: making, including, excluding, unions, tests.
#include "frontend/sets.h"

#include <cassert>

#include "base/dynarray.h"

// Keeps small integers as bits, 32 to a word, with the smallest in the high bit: element 33 is bit
// 30 of word 1. The bounds first and last enclose the members but may be loose; they shorten the
// search for the smallest element. A set needs makeSet before any other operation, and releaseSet
// gives its words back.
static inline uint32_t bitOf(unsigned e) { return uint32_t{1} << (31 - (e % 32)); }

void makeSet(RequestContext *ctx, BitSet *s, unsigned maxElement) {
  s->maxElement = static_cast<uint16_t>(maxElement);
  s->lastWord = static_cast<uint16_t>(maxElement / 32);
  void *storage = nullptr;
  // A maxElement of 40 gives lastWord 1 and so two words.
  long count = s->lastWord + 1;
  makeArray(ctx, &storage, &count, sizeof(uint32_t));
  s->bits = static_cast<uint32_t *>(storage);
  assignEmpty(s);
}

void releaseSet(RequestContext *ctx, BitSet *s) {
  void *storage = s->bits;
  long count = s->lastWord + 1;
  releaseArray(ctx, &storage, &count, sizeof(uint32_t));
  s->bits = nullptr;
}

void assignEmpty(BitSet *s) {
  for (unsigned w = 0; w <= s->lastWord; w++) s->bits[w] = 0;
  s->cardinality = 0;
  // The bounds start crossed, so the first include pulls both to its element.
  s->first = static_cast<int16_t>(s->maxElement);
  s->last = 0;
}

void include(BitSet *s, unsigned e) {
  assert(e <= s->maxElement);
  s->bits[e / 32] |= bitOf(e);
  // The element may have been in the set already, so the count becomes unknown.
  s->cardinality = -1;
  if (static_cast<int>(e) < s->first) s->first = static_cast<int16_t>(e);
  if (static_cast<int>(e) > s->last) s->last = static_cast<int16_t>(e);
}

void exclude(BitSet *s, unsigned e) {
  assert(e <= s->maxElement);
  s->bits[e / 32] &= ~bitOf(e);
  s->cardinality = -1;
  // The bound moves one step without looking for the next member: {3, 9} without 3 has first 4,
  // and minimum later scans up to 9.
  if (static_cast<int>(e) == s->first && e < s->maxElement) s->first = static_cast<int16_t>(e + 1);
  if (static_cast<int>(e) == s->last && e >= 1) s->last = static_cast<int16_t>(e - 1);
}

void setUnion(BitSet *target, const BitSet *source) {
  assert(target->lastWord == source->lastWord);
  for (unsigned w = 0; w <= target->lastWord; w++) target->bits[w] |= source->bits[w];
  target->cardinality = -1;
  if (source->first < target->first) target->first = source->first;
  if (source->last > target->last) target->last = source->last;
}

bool contains(const BitSet *s, unsigned e) {
  return e <= s->maxElement && (s->bits[e / 32] & bitOf(e)) != 0;
}

unsigned minimum(BitSet *s) {
  for (int e = s->first; e <= s->last; e++) {
    if (contains(s, static_cast<unsigned>(e))) {
      s->first = static_cast<int16_t>(e);
      return static_cast<unsigned>(e);
    }
  }
  // Also the answer when 0 is a member, so a caller tells the two apart with isEmpty.
  return 0;
}

unsigned extract(BitSet *s) {
  unsigned e = minimum(s);
  exclude(s, e);
  return e;
}

bool isEmpty(const BitSet *s) {
  // Crossed bounds settle it at once; otherwise the words decide, since loose bounds can enclose
  // nothing.
  if (s->first > s->last) return true;
  for (unsigned w = 0; w <= s->lastWord; w++)
    if (s->bits[w]) return false;
  return true;
}
