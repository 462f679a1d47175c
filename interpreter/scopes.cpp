// Frames of calls, local variables and their lookup.
#include "interpreter/scopes.h"

#include <cstdlib>

#include "base/context.h"
#include "base/memory.h"

void beginScopes(RequestContext *ctx) {
  ScopeState *s = allocRecord<ScopeState>(ctx);
  s->pageFrame.returnValue = kNullValue;
  makeEmptyTuple(ctx, &s->pageFrame.locals);
  s->currentFrame = &s->pageFrame;
  s->debugAllowed = -1;
  ctx->scopes = s;
}

void closeScopes(RequestContext *ctx) {
  ScopeState *s = ctx->scopes;
  if (!s) return;
  // Frames of calls still on the stack (a fatal exit in mid-call) are
  // abandoned with their locals; the process ends right after.
  releaseValue(ctx, &s->pageFrame.locals);
  releaseValue(ctx, &s->pageFrame.returnValue);
  free(s);
  ctx->scopes = nullptr;
}
