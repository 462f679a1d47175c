// Writing the trace lines of a page that switched tracing on.
#include "interpreter/trace.h"

#include "base/context.h"
#include "base/page.h"
#include "interpreter/scopes.h"
#include "runtime/debugallowed.h"
#include "runtime/variables.h"

bool isTracing(RequestContext *ctx) {
  if (ctx->page->traceValue && ctx->page->traceValue->type == TBoolean) return true;
  ScopeState *s = ctx->scopes;
  // SrvTrace lives in the page's own locals, whatever frame is running.
  const Value *v = lookupField(s->pageFrame.locals, predefined.srvTrace);
  if (!v || v->type != TBoolean || !v->integer) return false;
  // Asked once: the answer may need a host-name look-up.
  if (s->debugAllowed < 0) s->debugAllowed = isDebugAllowed(ctx) ? 1 : 0;
  return s->debugAllowed == 1;
}
