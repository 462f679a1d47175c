// Recursion in a page (a function calling itself) nests eval, the call and
// the statement loop on the native stack, while the memory budget would
// allow millions of calls. The page therefore runs on a thread whose stack is
// large and known, and every call compares the depth reached with it.
#include "interpreter/stack.h"

#include <pthread.h>

#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "runtime/context.h"

namespace {

constexpr size_t kStackSize = size_t{256} << 20;
// Room kept for what runs between two checks and for the error page itself.
constexpr size_t kStackReserve = size_t{16} << 20;

struct StackRun {
  RequestContext *ctx;
  void (*fn)(RequestContext *, void *);
  void *arg;
};

void *runThread(void *arg) {
  StackRun *run = static_cast<StackRun *>(arg);
  ScopeState *s = run->ctx->scopes;
  s->stackTop = static_cast<char *>(__builtin_frame_address(0));
  s->stackBudget = kStackSize - kStackReserve;
  run->fn(run->ctx, run->arg);
  s->stackTop = nullptr;
  return nullptr;
}

}  // namespace

void runOnLargeStack(RequestContext *ctx, void (*fn)(RequestContext *, void *), void *arg) {
  StackRun run{ctx, fn, arg};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) {
    fn(ctx, arg);
    return;
  }
  bool made = pthread_attr_setstacksize(&attr, kStackSize) == 0 &&
              pthread_create(&thread, &attr, runThread, &run) == 0;
  pthread_attr_destroy(&attr);
  if (!made) {
    fn(ctx, arg);
    return;
  }
  pthread_join(thread, nullptr);
}

bool stackExhausted(RequestContext *ctx) {
  ScopeState *s = ctx->scopes;
  if (!s->stackTop) return false;
  char *here = static_cast<char *>(__builtin_frame_address(0));
  return static_cast<size_t>(s->stackTop - here) > s->stackBudget;
}

void checkStack(RequestContext *ctx, Position at) {
  ScopeState *s = ctx->scopes;
  if (!s->stackTop) return;
  char *here = static_cast<char *>(__builtin_frame_address(0));
  if (static_cast<size_t>(s->stackTop - here) > s->stackBudget)
    raiseError(ctx, "Calls nested too deeply: the recursion exhausted the interpreter's stack", at);
}
