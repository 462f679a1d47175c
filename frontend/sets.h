// Bit sets of small integers: the token sets of the parser's error recovery.
#pragma once

#include <cstdint>

struct RequestContext;

struct BitSet {
  uint16_t maxElement;  // largest element the set can hold
  uint16_t lastWord;    // index of the last storage word
  uint32_t *bits;       // lastWord + 1 words; the high bit holds the smallest element
  int16_t cardinality;  // number of elements, or -1 when not known
  int16_t first;        // no element is below this value
  int16_t last;         // no element is above this value
};

void makeSet(RequestContext *ctx, BitSet *s, unsigned maxElement);
void releaseSet(RequestContext *ctx, BitSet *s);
void assignEmpty(BitSet *s);
void include(BitSet *s, unsigned e);
void exclude(BitSet *s, unsigned e);
// Word-wise union of two sets of the same size into target.
void setUnion(BitSet *target, const BitSet *source);
// The smallest element (stored as the new `first`); 0 when there is none.
unsigned minimum(BitSet *s);
// minimum, then exclude it.
unsigned extract(BitSet *s);
bool isEmpty(const BitSet *s);
bool contains(const BitSet *s, unsigned e);
