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
  for (int i = 0; i < s->spareCount; i++) {
    Value spare{};
    spare.type = TTuple;
    spare.tuple = s->spareLocals[i];
    releaseValue(ctx, &spare);
  }
  closeCode(ctx);
  freeMemory(ctx, s);
  ctx->scopes = nullptr;
}

Value takeFrameLocals(RequestContext *ctx) {
  ScopeState *s = ctx->scopes;
  Value v{};
  if (s->spareCount == 0) {
    makeEmptyTuple(ctx, &v);
    return v;
  }
  v.type = TTuple;
  v.tuple = s->spareLocals[--s->spareCount];
  assert(v.tuple->count == 0 && v.tuple->refCount == 1);
  return v;
}

void giveFrameLocals(RequestContext *ctx, Value *locals) {
  ScopeState *s = ctx->scopes;
  assert(locals->type == TTuple);
  TupleData *t = locals->tuple;
  if (t->refCount != 1 || s->spareCount == kSpareLocals) {
    releaseValue(ctx, locals);
    return;
  }
  clearTuple(ctx, t);
  s->spareLocals[s->spareCount++] = t;
  *locals = kNullValue;
}
