// Frames of calls, local variables and their lookup.
#include "interpreter/scopes.h"

#include <cassert>
#include <cstdlib>

#include "base/context.h"
#include "base/memory.h"
#include "interpreter/code.h"

void beginScopes(RequestContext *ctx) {
  ScopeState *s = allocRecord<ScopeState>(ctx);
  s->pageFrame.returnValue = kNullValue;
  makeEmptyTuple(ctx, &s->pageFrame.locals);
  s->currentFrame = &s->pageFrame;
  s->debugAllowed = -1;
  ctx->scopes = s;
  beginCode(ctx);
}

void closeScopes(RequestContext *ctx) {
  ScopeState *s = ctx->scopes;
  if (!s) return;
  // Frames of calls still on the stack (a fatal exit in mid-call) are
  // abandoned with their locals; the process ends right after.
  releaseValue(ctx, &s->pageFrame.locals);
  releaseValue(ctx, &s->pageFrame.returnValue);
  for (size_t i = 0; i < s->spareCount; i++) {
    Value spare{};
    spare.type = TTuple;
    spare.tuple = s->spareLocals[i];
    releaseValue(ctx, &spare);
  }
  closeCode(ctx);
  freeMemory(ctx, s);
  ctx->scopes = nullptr;
}

Value newFrameLocals(RequestContext *ctx) {
  Value v{};
  makeEmptyTuple(ctx, &v);
  return v;
}

void growFrameLocals(RequestContext *ctx, TupleData *t, uint32_t count) {
  assert(t->count == 0);
  int32_t capacity = t->capacity;
  while (static_cast<uint32_t>(capacity) < count) capacity = 2 * capacity + 3;
  growTuple(ctx, t, capacity);
}

void releaseFieldValues(RequestContext *ctx, Field *f, Field *end) {
  for (; f != end; f++)
    if (f->value.type == TString || f->value.type == TTuple) releaseValue(ctx, &f->value);
}
