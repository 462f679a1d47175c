// The frame of a call: opening it, binding moved arguments and closing it.
// Shared by the general call (calls.cpp) and the runner's call of a function
// whose arguments it evaluated itself (execute.cpp, which compiles it
// beside the runner).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/page.h"
#include "base/value.h"
#include "frontend/tree.h"
#include "interpreter/calls.h"
#include "interpreter/code.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "interpreter/statements.h"

// chargeMemory(ctx, kCallCharge), inline: the budget is never below zero
// between two charges (a charge that takes it there ends the run), so the
// difference cannot overflow.
inline void chargeCall(RequestContext *ctx) {
  IoState *io = ctx->io;
  int32_t left = io->memoryLeft - static_cast<int32_t>(kCallCharge);
  io->memoryLeft = left;
  if (__builtin_expect(left < 0, 0)) memoryLimitExceeded(ctx);
}

// What openCall does after the stack check: the locals tuple and the charge.
[[gnu::always_inline]] inline TupleData *openCheckedCall(RequestContext *ctx) {
  TupleData *locals = takeFrameLocals(ctx);
  chargeCall(ctx);
  return locals;
}

// What every call does before its arguments run, in this order: the stack
// check (`at` the call's position), the locals tuple of the new frame and
// the call's charge. Returns the tuple's body.
[[gnu::always_inline]] inline TupleData *openCall(RequestContext *ctx, Position at) {
  checkStack(ctx, at);
  return openCheckedCall(ctx);
}

// The type of *v becomes `type` and its flags none, in one store of an
// immediate (as two fields, the compiler merges them into a constant it
// loads).
typedef uint32_t __attribute__((may_alias)) ValueHeadOfCall;
[[gnu::always_inline]] inline void putHead(Value *v, ValueType type) {
  static_assert(offsetof(Value, type) == 0 && offsetof(Value, flags) == 2 && sizeof(v->flags) == 2,
                "type and flags share the first four bytes");
  *reinterpret_cast<volatile ValueHeadOfCall *>(v) = type;
}

// *to = p, a store of its own.
template <typename T>
[[gnu::always_inline]] inline void putFrameWord(T **to, T *p) {
  *reinterpret_cast<T *volatile *>(to) = p;
}

// The frame of a call of `def` from the current frame at `at`, with the
// locals openCall took, but for the fields that only callDefinition reads
// (initFrame). The output parameter arrays are read only up to outputCount,
// so they are left as they are; bodyForCallee is set by each call of an
// environment made from the frame, before the environment can read it.
[[gnu::always_inline]] inline void initCallFrame(Frame *callee, DefNode *def, Position at, TupleData *locals,
                                                 Frame *caller) {
  // Word stores: as pairs, the compiler would first pack them into vector
  // registers, an instruction or two more for each pair.
  callee->position.word = at.word;
  putFrameWord(&callee->position.file, at.file);
  putFrameWord(&callee->definition, def);
  // The locals value over the body openCall took: type, flags and body (a
  // Tuple's value has nothing else that is read).
  putHead(&callee->locals, TTuple);
  callee->locals.tuple = locals;
  putFrameWord(&callee->parent, caller);
  putFrameWord(&callee->savedCurrent, caller);
  callee->outputCount = 0;
  // Null: its type and flags, as the payload of a Null is never read.
  putHead(&callee->returnValue, TNull);
}

// initCallFrame and the status that closeCall returns to callDefinition.
[[gnu::always_inline]] inline void initFrame(Frame *callee, DefNode *def, Position at, TupleData *locals,
                                             Frame *caller) {
  initCallFrame(callee, def, at, locals, caller);
  callee->status = 0;
  callee->bodyForCallee = nullptr;
}

// What every call does after its body ran (result `r`), the caller current
// again: delivers the output parameters, gives the locals back and hands
// over the return value (to *result for a function, which must have
// returned one). Returns the status for the caller's statement list.
[[gnu::always_inline]] inline int closeCall(RequestContext *ctx, Frame *callee, int r, Position at,
                                            Value *result) {
  if (positionLine(ctx->page->position.word) == 0) ctx->page->position = nodePosition(callee->definition);
  if (callee->outputCount) copyOutputParameters(ctx, callee, at);
  giveFrameLocals(ctx, &callee->locals);
  if (result) {
    *result = callee->returnValue;
    if (r != RunReturnValue) raiseError(ctx, "Function did not return a value", nodePosition(callee->definition));
  } else {
    releaseValue(ctx, &callee->returnValue);
  }
  return callee->status;
}

// Defaults of the parameters not passed, with the callee current so that a
// default sees the parameters bound before it.
void bindDefaults(RequestContext *ctx, Frame *callee, Position at);

// The translation of the body of `def`, which has one, kept in *cache.
[[gnu::noinline]] CodeUnit *bodyCode(RequestContext *ctx, DefNode *def, CodeUnit **cache);

// A word of a value, as the runner and the call's binding store values:
// word 0 holds the type, the flags and the padding after them.
typedef uint64_t __attribute__((may_alias)) ValueWord;

// *to = *from with the head word (type, flags and the padding after them)
// `head`, a word at a time: the runner stores the values it makes in words,
// and a wider read of words just stored waits for them to land. The stores
// are volatile so that the compiler keeps them words.
[[gnu::always_inline]] inline void putValueWords(Value *to, uint64_t head, const Value *from) {
  static_assert(sizeof(Value) == 24 && offsetof(Value, flags) == 2, "three words, the type first");
  const ValueWord *in = reinterpret_cast<const ValueWord *>(from);
  volatile ValueWord *out = reinterpret_cast<volatile ValueWord *>(to);
  out[0] = head;
  out[1] = in[1];
  out[2] = in[2];
}

// The field `f` of new locals becomes the parameter `p` with the argument's
// value *v: a temporary is taken over, a view of a variable's text or tuple
// copied, as a store into a new cell does.
[[gnu::always_inline]] inline void bindArgument(RequestContext *ctx, Field *f, Node *p, const Value *v) {
  f->name = static_cast<ArgNode *>(p)->name;
  if (__builtin_expect(holdsStorage(*v) && !(v->flags & TEMPORARY), 0)) {
    f->value = withoutFlags(copyValue(ctx, *v));
    return;
  }
  putValueWords(&f->value, v->type, v);
}

// Enters the call of the function `def` (the call `n`, opened by openCall
// with the locals `locals`) in the frame *callee, with the values of its
// `count` positional arguments, which the caller evaluated in order: each
// is moved to its parameter, the defaults of the rest follow, with the
// callee current.
[[gnu::always_inline]] inline void enterBoundCall(RequestContext *ctx, const CallNode *n, DefNode *def,
                                                  TupleData *locals, const Value *args, uint32_t count,
                                                  Frame *callee) {
  ScopeState *scopes = ctx->scopes;
  Frame *caller = scopes->currentFrame;
  Position at = nodePosition(n);
  initCallFrame(callee, def, at, locals, caller);
  // The parameters are distinct and at least as many as the arguments
  // (takesPositional), so each value goes to a new field of its own: the
  // empty tuple is made large enough once, and its count set after the
  // fields are filled (nothing reads the new frame's locals before).
  TupleData *t = locals;
  assert(t->count == 0);
  Node *p = def->parameters;
  // One or two arguments, most calls, are bound without a loop, and
  // without growing the tuple: a locals tuple is made with room for three
  // fields (makeEmptyTuple), and its room never shrinks.
  if (__builtin_expect(count == 1, 1)) {
    assert(t->capacity >= 1);
    bindArgument(ctx, t->fields, p, args);
    p = p->next;
  } else if (count == 2) {
    assert(t->capacity >= 2);
    Field *f = t->fields;
    bindArgument(ctx, f, p, args);
    p = p->next;
    bindArgument(ctx, f + 1, p, args + 1);
    p = p->next;
  } else {
    if (__builtin_expect(static_cast<uint32_t>(t->capacity) < count, 0)) growFrameLocals(ctx, t, count);
    Field *f = t->fields;
    for (const Value *v = args, *end = args + count; v != end; v++, p = p->next, f++) bindArgument(ctx, f, p, v);
  }
  t->count = static_cast<int32_t>(count);
  caller->bodyForCallee = nullptr;
  scopes->currentFrame = callee;
  if (p) bindDefaults(ctx, callee, at);
}

// Leaves the call entered by enterBoundCall (its locals' body `locals`),
// whose body ran with the result `r`: the caller is current again and the
// function's value, *value, goes to *result, TEMPORARY. *value is the
// frame's return value, or a value without storage that the body's
// <return> would have stored there (and that the frame's return value,
// which then held none either, would have been dropped for). closeCall for a function whose parameters are all
// value parameters: there are no output parameters to deliver.
[[gnu::always_inline]] inline void leaveBoundCall(RequestContext *ctx, Frame *callee, TupleData *locals, int r,
                                                  const Value *value, Value *result) {
  ctx->scopes->currentFrame = callee->parent;
  if (positionLine(ctx->page->position.word) == 0) ctx->page->position = nodePosition(callee->definition);
  assert(callee->outputCount == 0);
  giveFrameLocals(ctx, &callee->locals, locals);
  putValueWords(result, value->type | uint64_t{TEMPORARY} << 16, value);
  if (r != RunReturnValue) raiseError(ctx, "Function did not return a value", nodePosition(callee->definition));
}

// Calls the function `def` as enterBoundCall enters it, runs its body and
// leaves the call. `body` caches the translation of the body between
// calls, made after the arguments and defaults, when the call first needs it.
[[gnu::always_inline]] inline void callWithValues(RequestContext *ctx, const CallNode *n, DefNode *def,
                                                  TupleData *locals, const Value *args, uint32_t count,
                                                  CodeUnit **body, Value *result) {
  Frame callee;
  enterBoundCall(ctx, n, def, locals, args, count, &callee);
  int r;
  if (!def->body) {
    r = runStatements(ctx, nullptr, kNullValue);
  } else {
    CodeUnit *unit = *body;
    if (__builtin_expect(!unit || unit->root != def->body, 0)) unit = bodyCode(ctx, def, body);
    r = runBodyCode(ctx, unit);
  }
  leaveBoundCall(ctx, &callee, callee.locals.tuple, r, &callee.returnValue, result);
}
