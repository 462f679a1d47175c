// The form decoder: names and values of GET and POST data into ff.
#include "frontend/formdecode.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "frontend/scanattr.h"
#include "frontend/scanner.h"
#include "frontend/source.h"
#include "frontend/tokens.h"

namespace {

// Where each name of the form already has its field, so that a form of many
// names decodes in linear time (tuples are searched from the start). Keys
// are a container's number and a name; the root tuple is container 1, and a
// part that becomes a tuple gets the next number, so a tuple that a later
// pair replaced leaves no stale entries behind.
struct IndexEntry {
  uint32_t container;  // 0: the slot is free
  Identifier name;
  int32_t position;    // of the field in the container
  uint32_t child;      // the number of the field's tuple, 0 before it has one
};

struct FieldIndex {
  IndexEntry *slots;
  uint32_t mask;  // slot count - 1, a power of two minus one
  uint32_t used;
  uint32_t lastContainer;
};

inline uint32_t slotOf(const FieldIndex *x, uint32_t container, Identifier name) {
  uint64_t k = (uint64_t{container} << 32 | name) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(k >> 32) & x->mask;
}

void makeIndex(RequestContext *ctx, FieldIndex *x, uint32_t slots) {
  x->slots = allocArray<IndexEntry>(ctx, slots);
  memset(x->slots, 0, sizeof(IndexEntry) * slots);
  x->mask = slots - 1;
  x->used = 0;
}

IndexEntry *findEntry(FieldIndex *x, uint32_t container, Identifier name) {
  for (uint32_t i = slotOf(x, container, name);; i = (i + 1) & x->mask) {
    IndexEntry *e = &x->slots[i];
    if (e->container == 0 || (e->container == container && e->name == name)) return e;
  }
}

// The entry of the name in the container, made (free, container 0) when missing.
IndexEntry *entryFor(RequestContext *ctx, FieldIndex *x, uint32_t container, Identifier name) {
  if (2 * (x->used + 1) > x->mask + 1) {
    FieldIndex bigger = *x;
    makeIndex(ctx, &bigger, 2 * (x->mask + 1));
    for (uint32_t i = 0; i <= x->mask; i++) {
      IndexEntry *e = &x->slots[i];
      if (e->container) *findEntry(&bigger, e->container, e->name) = *e;
    }
    freeMemory(ctx, x->slots);
    x->slots = bigger.slots;
    x->mask = bigger.mask;
  }
  return findEntry(x, container, name);
}

}  // namespace

// The cell a name chain denotes: the field of each part, created as Null
// when missing, inside the tuple of the part before it. Reads tokens up to
// the one that ends the name, which it leaves in *token. Empty parts are
// left out: a..b is a.b, and a. is a.
static Value *nameCell(RequestContext *ctx, Value *container, FieldIndex *index, int *token) {
  assert(*token == TokFormName);
  uint32_t number = 1;
  for (;;) {
    Identifier name = ctx->scanBuffer->ident;
    IndexEntry *e = entryFor(ctx, index, number, name);
    Value *cell;
    if (e->container) {
      cell = &container->tuple->fields[e->position].value;
    } else {
      cell = appendField(ctx, *container, name);
      *e = IndexEntry{number, name, container->tuple->count - 1, 0};
      index->used++;
    }
    *token = nextToken(ctx);
    if (*token != TokFormDot) return cell;
    while (*token == TokFormDot) *token = nextToken(ctx);
    if (*token != TokFormName) return cell;
    // The part becomes a container. A String there (a=1&a.b=2) gives way
    // to the tuple: the later pair wins, as it does for a repeated name.
    if (cell->type != TTuple) {
      if (cell->type == TString) releaseValue(ctx, cell);
      makeEmptyTuple(ctx, cell);
      e->child = ++index->lastContainer;
    }
    number = e->child;
    // Appending to the part's tuple moves that tuple's fields only, never
    // the cell, which lies in the container's array.
    container = cell;
  }
}

// Collects the value pieces from *token on into the buffer. A piece goes in
// only if the value stays below the buffer's size; one that does not fit is
// left out, and later smaller ones may still go in.
static int32_t collectValue(RequestContext *ctx, char *buffer, int *token) {
  int32_t used = 0;
  while (*token == TokFormValuePart) {
    const ScanBuffer *b = ctx->scanBuffer;
    if (static_cast<uint64_t>(used) + b->length < static_cast<uint64_t>(kFormValueBuffer)) {
      memcpy(buffer + used, b->text, b->length);
      used += static_cast<int32_t>(b->length);
    }
    *token = nextToken(ctx);
  }
  return used;
}

Value decodeForm(RequestContext *ctx) {
  Value form{};
  makeTuple(ctx, &form, 20);
  char *buffer = static_cast<char *>(allocMemory(ctx, kFormValueBuffer));
  FieldIndex index;
  makeIndex(ctx, &index, 64);
  index.lastContainer = 1;
  resetNesting(ctx);
  beginScanner(ctx, true);
  int token = nextToken(ctx);
  while (token != TokEndOfFile) {
    if (token != TokFormName) {
      token = nextToken(ctx);
      continue;
    }
    Value *cell = nameCell(ctx, &form, &index, &token);
    // A name without "=" gets the empty string as well.
    Value text = makeString(ctx, buffer, collectValue(ctx, buffer, &token));
    text.flags = 0;
    if (cell->type == TString || cell->type == TTuple) releaseValue(ctx, cell);
    *cell = text;
  }
  freeMemory(ctx, index.slots);
  freeMemory(ctx, buffer);
  return form;
}
