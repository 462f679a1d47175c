// Whole-tuple operations: TuFieldSort, TuProject, TuMerge, TuAssign change
// the tuple they are given and return it; TuSlice makes a new one.
#include "base/idents.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/tupleops.h"
#include "interpreter/eval.h"

// TuFieldSort(tuple): the fields sorted by the spelling of their names, A-Z
// as a-z, unnamed fields first. The exchange sort fixes where fields of
// equal names end up.
Value *builtinTuFieldSort(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value t = eval(ctx, args[0]);
  if (t.type != TTuple) builtinTypeError(ctx, TTuple, 0);
  Field *f = t.tuple->fields;
  int32_t n = t.tuple->count;
  for (int32_t i = 0; i < n - 1; i++)
    for (int32_t j = i + 1; j < n; j++)
      if (compareSpellings(identifierText(ctx, f[i].name), identifierText(ctx, f[j].name)) > 0) {
        Field swap = f[i];
        f[i] = f[j];
        f[j] = swap;
      }
  return giveResult(result, t);
}

enum Combine { CombineProject, CombineMerge, CombineAssign };

// Replaces the field's value with a deep copy of v (taken before the old
// value goes, as v may lie inside it).
static void assignClone(RequestContext *ctx, Field *f, Value v) {
  Value c = cloneChecked(ctx, v);
  c.flags = 0;
  if (f->value.type == TString || f->value.type == TTuple) releaseValue(ctx, &f->value);
  f->value = c;
}

// The tuple with values from the same-named fields of the source (an
// unnamed field pairs with the first unnamed one). A Null source changes
// nothing.
static Value *combine(Value *result, RequestContext *ctx, Node **args, Combine how) {
  Value t = eval(ctx, args[0]);
  if (t.type != TTuple) builtinTypeError(ctx, TTuple, 0);
  Value held = holdTuple(t);
  Value source = eval(ctx, args[1]);
  if (source.type != TNull && source.type != TTuple) builtinTypeError(ctx, TTuple, 1);
  TupleData *body = held.tuple;
  if (source.type == TTuple && how == CombineProject) {
    for (int32_t i = 0; i < body->count; i++) {
      Field *from = findField(source.tuple, body->fields[i].name);
      if (from) assignClone(ctx, &body->fields[i], from->value);
    }
  } else if (source.type == TTuple) {
    // Fields are read afresh on every turn: appending moves the tuple's
    // array, and the source may be the tuple itself.
    int32_t n = source.tuple->count;
    for (int32_t i = 0; i < n && i < source.tuple->count; i++) {
      Identifier name = source.tuple->fields[i].name;
      Field *to = findField(body, name);
      if (to && how == CombineAssign) {
        assignClone(ctx, to, source.tuple->fields[i].value);
      } else if (!to) {
        Value c = cloneChecked(ctx, source.tuple->fields[i].value);
        c.flags = 0;
        *appendField(ctx, held, name) = c;
      }
    }
  }
  dropArgument(ctx, &source);
  return giveHeldTuple(result, t);
}

// TuProject(tuple, source): fields overwritten from the source's.
Value *builtinTuProject(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return combine(result, ctx, args, CombineProject);
}

// TuMerge(tuple, source): the source's fields that the tuple lacks appended.
Value *builtinTuMerge(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return combine(result, ctx, args, CombineMerge);
}

// TuAssign(tuple, source): every field of the source assigned or appended.
Value *builtinTuAssign(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return combine(result, ctx, args, CombineAssign);
}

// TuSlice(tuple, from, to): a new tuple of deep copies of the fields from
// `from` up to, not including, `to` (after clamping), names kept.
Value *builtinTuSlice(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value t = eval(ctx, args[0]);
  if (t.type != TTuple) builtinTypeError(ctx, TTuple, 0);
  Value from = eval(ctx, args[1]);
  if (from.type != TInteger) builtinTypeError(ctx, TInteger, 1);
  Value to = eval(ctx, args[2]);
  if (to.type != TInteger) builtinTypeError(ctx, TInteger, 2);
  int32_t first = 0, end = 0;
  sliceBounds(t.tuple->count, from.integer, to.integer, &first, &end);
  Value r{};
  makeTuple(ctx, &r, end - first + 1);
  for (int32_t i = first; i < end; i++) {
    Value c = cloneChecked(ctx, t.tuple->fields[i].value);
    c.flags = 0;
    *appendField(ctx, r, t.tuple->fields[i].name) = c;
  }
  r.flags = TEMPORARY;
  dropArgument(ctx, &t);
  return giveResult(result, r);
}
