// The identifier table: every name of the language as a small number.
// Spellings that differ only in the case of a-z share one identifier, which
// keeps the spelling it was first entered with. The names of
// base/fixednames.h are there from the start, numbered from 0 in their
// order; every other name is numbered after them as it is entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RequestContext;

using Identifier = uint32_t;

// The identifier of the spelling, entered when new. Exactly `length` bytes
// are considered; they need not be NUL-terminated.
Identifier internIdentifier(RequestContext *ctx, const char *chars, size_t length);
Identifier internName(RequestContext *ctx, const char *text);  // NUL-terminated

// The first spelling, NUL-terminated; owned by the table.
const char *identifierText(RequestContext *ctx, Identifier id);
size_t identifierLength(RequestContext *ctx, Identifier id);
// The highest identifier number in use.
Identifier identifierCount(RequestContext *ctx);
void writeIdentifier(RequestContext *ctx, FILE *file, Identifier id);

void beginIdents(RequestContext *ctx);
void closeIdents(RequestContext *ctx);

// The case fold: a-z to A-Z, every other byte to itself.
extern const unsigned char kCaseFold[256];

// Two NUL-terminated texts are equal after the case fold.
inline bool equalsFolded(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (kCaseFold[static_cast<unsigned char>(*a)] != kCaseFold[static_cast<unsigned char>(*b)])
      return false;
  return *a == *b;
}
