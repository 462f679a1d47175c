// Creating and releasing the page state.
#include "runtime/page.h"

#include <cstdlib>

#include "interpreter/value.h"
#include "runtime/context.h"
#include "runtime/memory.h"

// Sets up the page state in the context; closePage frees it with its file name.
void beginPage(RequestContext *ctx) {
  PageState *p = allocRecord<PageState>(ctx);
  p->position = NoPosition;
  p->traceValue = &kNullValue;
  ctx->page = p;
}

void closePage(RequestContext *ctx) {
  PageState *p = ctx->page;
  // A second call finds null and does nothing.
  if (!p) return;
  free(p->fileName);
  free(p);
  ctx->page = nullptr;
}
