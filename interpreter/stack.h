// The native stack the interpreter runs on, and the guard against using it up.
#pragma once

#include <cstdint>

#include "base/positions.h"
#include "interpreter/scopes.h"

struct Node;

// Runs fn(ctx, arg) on a large stack of its own (on the calling thread) and
// returns when it has finished; calls then watch that stack. Falls back to
// the caller's stack (unwatched) when no stack can be made.
void runOnLargeStack(RequestContext *ctx, void (*fn)(RequestContext *, void *), void *arg);

// True when the stack is watched and its budget is used up. Every walk whose
// depth the page decides (statements, expressions, calls, renderings, tree
// passes) asks this once per level: one compare.
[[gnu::always_inline]] inline bool stackExhausted(RequestContext *ctx) {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < ctx->scopes->stackFloor;
}

// Messages of the walks that run out of stack.
constexpr char kCallsTooDeep[] =
    "Calls nested too deeply: the recursion exhausted the interpreter's stack";
constexpr char kTagsTooDeep[] = "Tags nested too deeply: the page exhausted the interpreter's stack";
constexpr char kExpressionTooDeep[] = "Expression nested too deeply";

// Ends the request with the runtime error `text` at `at`.
[[noreturn]] void stackRanOut(RequestContext *ctx, const char *text, Position at);

// Ends the request with the runtime error `text` at `at` when the stack's
// budget is used up. Does nothing when the stack is not watched.
[[gnu::always_inline]] inline void checkStackFor(RequestContext *ctx, const char *text,
                                                 Position at) {
  if (__builtin_expect(stackExhausted(ctx), 0)) stackRanOut(ctx, text, at);
}

// checkStackFor at a node's position; the position is only read when the
// stack has run out.
[[noreturn]] void stackRanOutAt(RequestContext *ctx, const char *text, const Node *at);
[[gnu::always_inline]] inline void checkStackAt(RequestContext *ctx, const char *text,
                                                const Node *at) {
  if (__builtin_expect(stackExhausted(ctx), 0)) stackRanOutAt(ctx, text, at);
}

// Calls stop this much above the floor, so that a runaway recursion is
// reported as one, not by the statement or operator inside it that happens
// to cross the floor first.
constexpr uintptr_t kCallMargin = uintptr_t{1} << 20;

// Watches the stack down to `floor` (0: not watched), and calls down to
// kCallMargin above it.
inline void setStackFloor(ScopeState *s, uintptr_t floor) {
  s->stackFloor = floor;
  s->callFloor = floor ? floor + kCallMargin : 0;
}

// Whether a call made here would find the stack's budget for calls used
// up (the margin above the floor reached).
[[gnu::always_inline]] inline bool callStackExhausted(RequestContext *ctx) {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here < ctx->scopes->callFloor;
}

// checkStack for calls.
[[gnu::always_inline]] inline void checkStack(RequestContext *ctx, Position at) {
  if (__builtin_expect(callStackExhausted(ctx), 0)) stackRanOut(ctx, kCallsTooDeep, at);
}
