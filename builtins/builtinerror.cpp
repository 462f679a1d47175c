// builtinError and builtinTypeError: the runtime errors of wrong arguments.
#include "builtins/builtinerror.h"

#include <cassert>
#include <cstdio>

#include "base/context.h"
#include "base/hooks.h"
#include "base/messagelist.h"
#include "base/page.h"

void builtinError(RequestContext *ctx, const char *message) {
  reportError(ctx, message, SevFatal, ctx->page->position);
  // A fatal report ends the run inside reportError; this only keeps the
  // promise of not returning should that ever change.
  fatalExit(ctx, message);
}

void builtinTypeError(RequestContext *ctx, ValueType expected, int index) {
  assert(expected <= TTuple);
  // The error page is written before reportError returns, so the text may
  // live on the stack.
  char message[64];
  snprintf(message, sizeof message, "Parameter %i must be of type %s.", index + 1,
           kTypeNames[expected]);
  builtinError(ctx, message);
}
