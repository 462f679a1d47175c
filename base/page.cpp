// Creating and releasing the page state.
#include "base/page.h"

#include <cstdlib>

#include "base/context.h"
#include "base/memory.h"
#include "base/value.h"

// Starts a request's page state with tracing off, since Null is not a Boolean, and later frees it.
void beginPage(RequestContext *ctx) {
  PageState *p = allocRecord<PageState>(ctx);
  p->position = NoPosition;
  p->traceValue = &kNullValue;
  ctx->page = p;
}

void closePage(RequestContext *ctx) {
  PageState *p = ctx->page;
  if (!p) return;
  freeMemory(ctx, p->fileName);
  freeMemory(ctx, p);
  // A repeated call then returns early.
  ctx->page = nullptr;
}
