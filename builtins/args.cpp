// Argument helpers of the built-in functions: owned copies, field references, held tuples.
#include "builtins/args.h"

#include <cassert>

#include "builtins/builtinerror.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"

void dropTemporaryArgument(RequestContext *ctx, Value *v) {
  assert(v->flags & TEMPORARY);
  if (v->type == TString || v->type == TTuple) releaseValue(ctx, v);
  *v = kNullValue;
}

Value cloneChecked(RequestContext *ctx, Value v) {
  Value c = cloneValue(ctx, v);
  if (c.type == TError) builtinError(ctx, kTupleContainsItself);
  return c;
}

Value ownedClone(RequestContext *ctx, Value v) {
  if ((v.flags & TEMPORARY) && v.type == TString) {
    v.flags = 0;
    return v;
  }
  // A TEMPORARY tuple may still share inner bodies with variables (a copy
  // node shares the body itself), so it is copied all the same.
  Value c = cloneChecked(ctx, v);
  c.flags = 0;
  dropArgument(ctx, &v);
  return c;
}

Node *referenceOf(Node *argument) {
  while (argument->kind == TKcopy) argument = static_cast<ExprNode *>(argument)->right;
  return argument;
}

void resolveFieldRef(RequestContext *ctx, Node *expression, FieldRef *ref) {
  Value tuple = kNullValue;
  Identifier name = 0;
  Field *f = evalfield(ctx, referenceOf(expression), &tuple, &name);
  ref->tuple = kNullValue;
  ref->position = -1;
  ref->loose = nullptr;
  if (tuple.type != TTuple) {
    ref->loose = f;
    return;
  }
  ref->tuple = holdTuple(tuple);
  if (!f) return;
  TupleData *t = tuple.tuple;
  assert(f >= t->fields && f < t->fields + t->count);
  ref->position = static_cast<int32_t>(f - t->fields);
}

Field *refField(const FieldRef *ref) {
  if (ref->tuple.type != TTuple) return ref->loose;
  return ref->position < 0 ? nullptr : fieldAt(ref->tuple, ref->position);
}

void releaseFieldRef(RequestContext *ctx, FieldRef *ref) {
  if (ref->tuple.type == TTuple) releaseValue(ctx, &ref->tuple);
  ref->tuple = kNullValue;
  if (ref->loose) dropArgument(ctx, &ref->loose->value);
  ref->loose = nullptr;
  ref->position = -1;
}
