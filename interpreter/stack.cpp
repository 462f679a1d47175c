// Recursion in a page (a function calling itself) nests eval, the call and
// the statement loop on the native stack, while the memory budget would
// allow millions of calls. The page therefore runs on a stack that is large
// and known, and every walk whose depth the page decides compares the depth
// reached with it.
#include "interpreter/stack.h"

#include "base/context.h"
#include "frontend/tree.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "platform/ownstack.h"

namespace {

constexpr size_t kStackSize = size_t{256} << 20;
// Room kept for what runs between two checks and for the error page itself.
constexpr size_t kStackReserve = size_t{16} << 20;

struct StackRun {
  RequestContext *ctx;
  void (*fn)(RequestContext *, void *);
  void *arg;
};

void runWatched(void *arg) {
  StackRun *run = static_cast<StackRun *>(arg);
  ScopeState *s = run->ctx->scopes;
  uintptr_t top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  setStackFloor(s, top - (kStackSize - kStackReserve));
  run->fn(run->ctx, run->arg);
  setStackFloor(s, 0);
}

}  // namespace

void runOnLargeStack(RequestContext *ctx, void (*fn)(RequestContext *, void *), void *arg) {
  StackRun run{ctx, fn, arg};
  if (runOnOwnStack(runWatched, &run, kStackSize) != 0) fn(ctx, arg);
}

void stackRanOut(RequestContext *ctx, const char *text, Position at) { raiseError(ctx, text, at); }

void stackRanOutAt(RequestContext *ctx, const char *text, const Node *at) {
  raiseError(ctx, text, nodePosition(at));
}
