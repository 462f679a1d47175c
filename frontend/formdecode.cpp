#include "frontend/formdecode.h"

#include <cassert>
#include <cstring>

#include "frontend/scanattr.h"
#include "frontend/scanner.h"
#include "frontend/source.h"
#include "frontend/tokens.h"
#include "runtime/context.h"
#include "runtime/memory.h"

// The cell a name chain denotes: the field of each part, created as Null
// when missing, inside the tuple of the part before it. Reads tokens up to
// the one that ends the name, which it leaves in *token. Empty parts are
// left out: a..b is a.b, and a. is a.
static Value *nameCell(RequestContext *ctx, Value *container, int *token) {
  assert(*token == TokFormName);
  for (;;) {
    Identifier name = ctx->scanBuffer->ident;
    Value *cell = lookupField(*container, name);
    if (!cell) cell = appendField(ctx, *container, name);
    *token = nextToken(ctx);
    if (*token != TokFormDot) return cell;
    while (*token == TokFormDot) *token = nextToken(ctx);
    if (*token != TokFormName) return cell;
    // The part becomes a container. A String there (a=1&a.b=2) gives way
    // to the tuple: the later pair wins, as it does for a repeated name.
    if (cell->type != TTuple) {
      if (cell->type == TString) releaseValue(ctx, cell);
      makeEmptyTuple(ctx, cell);
    }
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
  resetNesting(ctx);
  beginScanner(ctx, true);
  int token = nextToken(ctx);
  while (token != TokEndOfFile) {
    if (token != TokFormName) {
      token = nextToken(ctx);
      continue;
    }
    Value *cell = nameCell(ctx, &form, &token);
    // A name without "=" gets the empty string as well.
    Value text = makeString(ctx, buffer, collectValue(ctx, buffer, &token));
    text.flags = 0;
    if (cell->type == TString || cell->type == TTuple) releaseValue(ctx, cell);
    *cell = text;
  }
  freeMemory(ctx, buffer);
  return form;
}
