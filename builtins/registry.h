// The registry of built-in functions: names, argument counts, handlers.
#pragma once

#include <cstdint>

#include "base/idents.h"
#include "base/positions.h"
#include "base/value.h"

struct RequestContext;
struct Node;

// The contract of every built-in: fills and returns the result slot. The
// argument nodes are the call's argument expressions in source order, not
// evaluated.
using BuiltinHandler = Value *(*)(Value *result, RequestContext *ctx, int32_t count,
                                  Node **arguments);

// One built-in function; the entries are made when the program is built.
struct BuiltinEntry {
  Identifier name;
  BuiltinHandler handler;
  uint16_t minArgs;
  uint16_t maxArgs;
};

// The request's state of the built-in functions.
struct BuiltinRegistry {
  // The generator of random and srandom; the state counts only once
  // randomSeeded is set (until then it is the initial 1).
  uint32_t randomState;
  bool randomSeeded;
};

// Creates and releases the request's state of the built-in functions.
void beginBuiltins(RequestContext *ctx);
void closeBuiltins(RequestContext *ctx);

// The entry with that name, or null.
BuiltinEntry *findBuiltin(RequestContext *ctx, Identifier name);

// The parse-time check of a call: counts the arguments, records "Too few" or
// "Too many parameters for function" for a built-in, "Unknown Function " for
// a name that is neither built in nor defined with <def so far. Returns the
// TKcall node in every case.
Node *checkCall(RequestContext *ctx, Position at, Identifier name, Node *arguments);
