// Creating and releasing the debugger's state record.
#include "debugger/debugstate.h"

#include <cassert>

#include "base/context.h"
#include "base/memory.h"
#include "errors/messages.h"

DebugState *debugState(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  assert(e);
  if (!e->debug) e->debug = allocRecord<DebugState>(ctx);
  return e->debug;
}

void releaseDebugState(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  if (!e || !e->debug) return;
  DebugState *d = e->debug;
  // Registrations are freed at the end of every dump; one left here means the
  // run ended inside a dump (a fatal error while writing it).
  for (ShownTuple *s = d->shownHead, *next; s; s = next) {
    next = s->next;
    freeMemory(ctx, s);
  }
  if (d->stream) fclose(d->stream);
  freeMemory(ctx, d->slots);
  freeMemory(ctx, d);
  e->debug = nullptr;
}
