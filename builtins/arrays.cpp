// Arrays, tuples of unnamed fields: array, resize, ArAppend and ArConcat.
// All but array change the tuple they are given, in place.
#include <climits>

#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/tupleops.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"

// Fields [from, to) of the body become unnamed Nulls.
static void clearFields(TupleData *t, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; i++) {
    t->fields[i].name = 0;
    t->fields[i].value = kNullValue;
  }
}

// What ArAppend and ArConcat store: a temporary is taken over, anything else
// copied (strings duplicated, tuples shared).
static Value storedCopy(RequestContext *ctx, Value v) {
  // Only Strings and Tuples have storage to copy or share.
  if (!(v.flags & TEMPORARY) && (v.type == TString || v.type == TTuple)) v = copyValue(ctx, v);
  return withoutFlags(v);
}

// A requested capacity as a tuple's count type; larger requests get the
// largest, which the memory budget then refuses.
static int32_t capacityOf(int64_t c) { return c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c); }

// array(size [, capacity]): a new tuple of `size` unnamed Null fields, with
// room for the larger of capacity (default size + 5) and size.
Value *builtinArray(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value size = eval(ctx, args[0]);
  if (size.type != TInteger) builtinError(ctx, "First  argument of array must be an Integer");
  if (size.integer < 0) builtinError(ctx, "Array size out of range");
  int64_t capacity = static_cast<int64_t>(size.integer) + 5;
  if (count > 1) {
    Value c = eval(ctx, args[1]);
    if (c.type != TInteger) builtinError(ctx, "Second argument of array must be an Integer");
    capacity = c.integer;
  }
  if (capacity < size.integer) capacity = size.integer;
  if (capacity < 1) builtinError(ctx, "Array size out of range");
  Value r{};
  r.type = TTuple;
  r.flags = TEMPORARY;
  r.tuple = newTupleData(ctx, capacityOf(capacity), size.integer);
  clearFields(r.tuple, 0, size.integer);
  return giveResult(result, r);
}

// The tuple resize works on: the cell of a variable or field (created as
// Null when missing), or the value of any other expression, which can be no
// tuple anyone holds but is refused with the same message when no tuple.
static Value resizeTarget(RequestContext *ctx, Node *argument) {
  Node *n = referenceOf(argument);
  bool storage = n->kind == TKName || n->kind == TKselect || n->kind == TKindex;
  Value v = storage ? *evallvalue(ctx, n) : eval(ctx, n);
  if (v.type != TTuple) builtinError(ctx, "First argument of resize must be a Tuple");
  if (v.flags & TEMPORARY) {
    v.flags = 0;
    return v;
  }
  return holdTuple(v);
}

// resize(cell, count [, capacity]): the tuple in the cell gets `count`
// fields, unnamed Nulls added at the end or the last fields dropped.
Value *builtinResize(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value held = resizeTarget(ctx, args[0]);
  Value n = eval(ctx, args[1]);
  if (n.type != TInteger) builtinError(ctx, "Second argument of resize must be an Integer");
  if (n.integer < 0) builtinError(ctx, "Second argument of resize must not be negative");
  int64_t capacity = static_cast<int64_t>(n.integer) + 5;
  if (count > 2) {
    Value c = eval(ctx, args[2]);
    if (c.type != TInteger) builtinError(ctx, "Third argument of resize must be an Integer");
    capacity = c.integer;
  }
  if (capacity < n.integer) capacity = n.integer;
  TupleData *t = held.tuple;
  int32_t old = t->count;
  for (int32_t i = n.integer; i < old; i++) {
    Value *v = &t->fields[i].value;
    if (v->type == TString || v->type == TTuple) releaseValue(ctx, v);
    *v = kNullValue;
  }
  resizeTuple(ctx, t, n.integer, capacityOf(capacity));
  clearFields(t, old, n.integer);
  releaseValue(ctx, &held);
  return giveResult(result, kNullValue);
}

// extend for a body without room for the new fields: the growth rule of the
// array functions decides the new capacity. Kept apart so that the common
// case, room left, stays small enough to inline.
[[gnu::noinline]] static void growBody(RequestContext *ctx, TupleData *t, int64_t added) {
  int32_t old = t->count;
  int64_t capacity = growthCapacity(old, old + added);
  if (capacity < 0) builtinError(ctx, "Tuple too large");
  int32_t m = static_cast<int32_t>(old + added);
  // Above 2000 fields the rule adds a fixed 1000 slots, so appending one
  // field at a time would move the whole array every 1000 fields. A body
  // that has to move takes at least half its size again: n appends move
  // O(n) fields in all. The budget is charged the slots really allocated.
  int64_t geometric = static_cast<int64_t>(t->capacity) + t->capacity / 2;
  if (t->capacity < m && capacity < geometric) capacity = geometric > INT32_MAX ? INT32_MAX : geometric;
  resizeTuple(ctx, t, m, static_cast<int32_t>(capacity));
}

// Gives the body `added` more fields, unnamed Nulls for now. Returns the old
// count.
static inline int32_t extend(RequestContext *ctx, TupleData *t, int64_t added) {
  int32_t old = t->count;
  if (added <= t->capacity - old)
    t->count = static_cast<int32_t>(old + added);
  else
    growBody(ctx, t, added);
  clearFields(t, old, static_cast<int32_t>(old + added));
  return old;
}

// Stores v at the position, releasing what is there. The position may have
// gone when an argument shortened the tuple meanwhile; v is released then.
static inline void storeAt(RequestContext *ctx, TupleData *t, int32_t position, Value v) {
  if (position >= t->count) {
    if (v.type == TString || v.type == TTuple) releaseValue(ctx, &v);
    return;
  }
  Value *slot = &t->fields[position].value;
  if (slot->type == TString || slot->type == TTuple) releaseValue(ctx, slot);
  *slot = v;
}

// Appends n fields to the body and stores the values of the n argument
// nodes in them, each evaluated after the body has grown.
[[gnu::always_inline]] static inline void appendValues(RequestContext *ctx, TupleData *body, Node **args, int32_t n) {
  int32_t position = extend(ctx, body, n);
  for (int32_t i = 0; i < n; i++) storeAt(ctx, body, position + i, storedCopy(ctx, eval(ctx, args[i])));
}

// ArAppend(tuple, value, ...): one unnamed field per value appended, each
// value evaluated after the tuple has grown. Returns the tuple.
Value *builtinArAppend(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value t = eval(ctx, args[0]);
  if (t.type != TTuple) builtinTypeError(ctx, TTuple, 0);
  // Held while the values are evaluated: they may reassign the variable.
  TupleData *body = holdTuple(t).tuple;
  // One value is the usual call: with n known the loops fold away.
  if (count == 2)
    appendValues(ctx, body, args + 1, 1);
  else
    appendValues(ctx, body, args + 1, count - 1);
  return giveHeldTuple(result, t);
}

// ArConcat(tuple, item, ...): the fields of each Tuple item (their names
// dropped) and each other item appended. Every item is evaluated first, and
// a Tuple item gives exactly the fields it had then, even the tuple itself.
Value *builtinArConcat(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value t = eval(ctx, args[0]);
  if (t.type != TTuple) builtinTypeError(ctx, TTuple, 0);
  Value held = holdTuple(t);
  int32_t k = count - 1;
  Value *items = allocArray<Value>(ctx, static_cast<size_t>(k));
  int32_t *sizes = allocArray<int32_t>(ctx, static_cast<size_t>(k));
  for (int32_t i = 0; i < k; i++) items[i] = eval(ctx, args[i + 1]);
  int64_t added = 0;
  for (int32_t i = 0; i < k; i++) {
    sizes[i] = items[i].type == TTuple ? items[i].tuple->count : 1;
    added += sizes[i];
  }
  TupleData *body = held.tuple;
  int32_t position = extend(ctx, body, added);
  for (int32_t i = 0; i < k; i++) {
    if (items[i].type != TTuple) {
      body->fields[position++].value = storedCopy(ctx, items[i]);
      continue;
    }
    // Read through the item each time: when it is the tuple itself, growing
    // has moved its fields.
    for (int32_t j = 0; j < sizes[i]; j++)
      body->fields[position++].value = storedCopy(ctx, items[i].tuple->fields[j].value);
    dropArgument(ctx, &items[i]);
  }
  freeMemory(ctx, items);
  freeMemory(ctx, sizes);
  return giveHeldTuple(result, t);
}
