// Calls of user-defined tags, environments and functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/idents.h"
#include "base/positions.h"
#include "base/value.h"

struct RequestContext;
struct Node;
struct DefNode;
struct Frame;

// Budget charged for every call, never given back: with the memory limit it
// bounds how many calls a request can make.
constexpr size_t kCallCharge = 1000;

// Whether a call with `count` positional arguments can bind them to the
// parameters of `def` in order by moving them: the parameters are value
// parameters of distinct names, at least `count` of them.
bool takesPositional(const DefNode *def, uint32_t count);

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
