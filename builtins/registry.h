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

// One row of a static table; a table ends with a row whose name is "".
struct BuiltinSpec {
  const char *name;
  BuiltinHandler handler;
  uint16_t minArgs;
  uint16_t maxArgs;
};

// One registered function.
struct BuiltinEntry {
  Identifier name;
  BuiltinHandler handler;
  uint16_t minArgs;
  uint16_t maxArgs;
  BuiltinEntry *next;  // the entry registered before this one
};

struct BuiltinRegistry {
  BuiltinEntry *head;  // the most recently registered first
  // The generator of random and srandom; the state counts only once
  // randomSeeded is set (until then it is the initial 1).
  uint32_t randomState;
  bool randomSeeded;
};

// The main table and the table of `repeat`, in registration order.
extern const BuiltinSpec kMainBuiltins[];
extern const BuiltinSpec kRepeatBuiltins[];

// Creates the registry and registers the main table, then `repeat`.
void beginBuiltins(RequestContext *ctx);
void closeBuiltins(RequestContext *ctx);

// Registers every row up to the one with the empty name.
void registerBuiltinTable(RequestContext *ctx, const BuiltinSpec *table);

// Registers one function. A name registered twice ends the process at once
// with "Function %s registered twice".
void registerBuiltin(RequestContext *ctx, const char *name, BuiltinHandler handler,
                     unsigned least, unsigned greatest);

// The entry with that name, or null.
BuiltinEntry *findBuiltin(RequestContext *ctx, Identifier name);

// The parse-time check of a call: counts the arguments, records "Too few" or
// "Too many parameters for function" for a built-in, "Unknown Function " for
// a name that is neither built in nor defined with <def so far. Returns the
// TKcall node in every case.
Node *checkCall(RequestContext *ctx, Position at, Identifier name, Node *arguments);
