// Calls of user-defined tags, environments and functions.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/positions.h"
#include "base/value.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"

struct Node;
struct CallNode;
struct DefNode;
struct CodeUnit;

// Budget charged for every call, never given back: with the memory limit it
// bounds how many calls a request can make.
constexpr size_t kCallCharge = 1000;

// chargeMemory(ctx, kCallCharge), inline: the budget is never below zero
// between two charges (a charge that takes it there ends the run), so the
// difference cannot overflow.
inline void chargeCall(RequestContext *ctx) {
  IoState *io = ctx->io;
  int32_t left = io->memoryLeft - static_cast<int32_t>(kCallCharge);
  io->memoryLeft = left;
  if (__builtin_expect(left < 0, 0)) memoryLimitExceeded(ctx);
}

// What every call does before its arguments run, in this order: the stack
// check (`at` the call's position), the locals tuple of the new frame and
// the call's charge. Returns the tuple.
[[gnu::always_inline]] inline Value openCall(RequestContext *ctx, Position at) {
  checkStack(ctx, at);
  Value locals = takeFrameLocals(ctx);
  chargeCall(ctx);
  return locals;
}

// Whether a call with `count` positional arguments can bind them to the
// parameters of `def` in order by moving them: the parameters are value
// parameters of distinct names, at least `count` of them.
bool takesPositional(const DefNode *def, uint32_t count);

// Calls the function `def` (the call `n`, opened by openCall with the locals
// `locals`) with the values of its `count` positional arguments, which the
// caller evaluated in order: each is moved to its parameter, the defaults
// of the rest follow. The function's value goes to *result, TEMPORARY.
// `body` caches the translation of the body between calls.
void callWithValues(RequestContext *ctx, const CallNode *n, DefNode *def, TupleData *locals, Value *args,
                    uint32_t count, CodeUnit **body, Value *result);

// Calls the current definition of `name` with the argument list. `body` is
// the body of an environment call (null for tags and functions); `result`
// receives the return value of a function call (null for tags), owned by the
// caller. Returns the result code for the caller's statement list: 0, or the
// code of a <return> that ran inside the environment's body.
int callDefinition(RequestContext *ctx, Identifier name, Node *body, Node *arguments,
                   Position at, Value *result, Value hostVariables);

// <defbody>: runs the body the running environment was called with, in the
// caller's scope, after delivering the output parameters computed so far.
int runDefBody(RequestContext *ctx, Position at, Value hostVariables);

// Delivers the output parameters of `callee` to their targets, resolved in
// the frame that is current now.
void copyOutputParameters(RequestContext *ctx, Frame *callee, Position at);
