// Argument handling shared by the built-in functions.
#pragma once

#include <cassert>
#include <cstdint>

#include "base/idents.h"
#include "base/value.h"

struct RequestContext;
struct Node;

// Releases a TEMPORARY String or Tuple and leaves Null behind: what a handler
// does with an argument it does not hand on. Views are left alone.
// Inline: most arguments are not temporaries, and that is decided here.
void dropTemporaryArgument(RequestContext *ctx, Value *v);
inline void dropArgument(RequestContext *ctx, Value *v) {
  if (v->flags & TEMPORARY) dropTemporaryArgument(ctx, v);
}

// The bytes of a String; "" for the empty string without storage.
inline const char *textOf(const Value &v) { return v.str.text ? v.str.text : ""; }

// Stores v in the result slot and returns the slot.
inline Value *giveResult(Value *result, Value v) {
  *result = v;
  return result;
}

// cloneValue for the built-in functions: a tuple that contains itself ends
// the request with kTupleContainsItself.
Value cloneChecked(RequestContext *ctx, Value v);

// A value the handler stores for good: a TEMPORARY String is taken over,
// anything else is deep-copied (and a TEMPORARY argument released). The
// result has no flags.
Value ownedClone(RequestContext *ctx, Value v);

// The expression an argument taken by reference stands for. The tree pass
// wraps the earlier arguments of a call in copy nodes when a later one may
// change variables; a copy keeps a value, but these arguments are wanted as
// storage, so the copy is looked through.
Node *referenceOf(Node *argument);

// A field reference resolved with evalfield. The field is remembered by its
// position, and the containing tuple is held by a reference of our own, so
// that evaluating further arguments (which may add fields and move the
// field array, or drop the last other holder of the tuple) cannot leave a
// dangling pointer behind.
struct FieldRef {
  Value tuple;       // the containing tuple (held), or Null
  int32_t position;  // of the field in `tuple`; -1 when it yielded none
  Field *loose;      // the field when it belongs to no tuple, else null
};

void resolveFieldRef(RequestContext *ctx, Node *expression, FieldRef *ref);

// The field as it stands now: in the tuple, by position (null when the tuple
// has meanwhile become shorter), or the loose field; null when there is none.
Field *refField(const FieldRef *ref);

// Gives the tuple back and releases a TEMPORARY value of a loose field.
void releaseFieldRef(RequestContext *ctx, FieldRef *ref);

// A second reference to a Tuple value, to keep its body alive while other
// arguments are evaluated; give it back with releaseValue.
inline Value holdTuple(Value t) {
  Value held = t;
  held.flags = 0;
  held.tuple->refCount++;
  return held;
}

// Stores into the result slot, and returns it, the tuple a function received
// and returns, given the reference taken with holdTuple. When that reference
// has become the only one (the variable was reassigned meanwhile), it is
// handed on as a TEMPORARY instead, so that no view of a freed body escapes.
// Inline: the array functions return through it on every call.
inline Value *giveHeldTuple(Value *result, const Value &received) {
  assert(received.type == TTuple);
  *result = received;
  TupleData *body = received.tuple;
  // When the caller owns `received`, or someone else still holds the body,
  // our reference goes and the body stays alive.
  if ((received.flags & TEMPORARY) || body->refCount > 1) {
    body->refCount--;
    return result;
  }
  result->flags = TEMPORARY;
  return result;
}
