// Questions about values: the type tests, isdecl, isnull, isempty, fname and
// default. None of them fails on a missing variable or field.
#include "base/idents.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"

// Evaluates the argument and tells whether it has the type.
static Value *typeTest(Value *result, RequestContext *ctx, Node **args, ValueType type) {
  Value v = eval(ctx, args[0]);
  bool is = v.type == type;
  dropArgument(ctx, &v);
  return giveResult(result, makeBoolean(is));
}

// isbool(value), isinteger(value), isreal(value), isstring(value),
// istuple(value): whether the value has that type.
Value *builtinIsBool(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return typeTest(result, ctx, args, TBoolean);
}
Value *builtinIsInteger(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return typeTest(result, ctx, args, TInteger);
}
Value *builtinIsReal(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return typeTest(result, ctx, args, TReal);
}
Value *builtinIsString(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return typeTest(result, ctx, args, TString);
}
Value *builtinIsTuple(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return typeTest(result, ctx, args, TTuple);
}

// The questions asked of the field a reference yields (null for none).
enum FieldQuestion { AskDeclared, AskNull, AskEmpty };

// Whether a String holds blanks only (or nothing).
static bool isBlankText(const Value &v) {
  for (int32_t i = 0; i < v.str.length; i++)
    if (v.str.text[i] != ' ') return false;
  return true;
}

// The answer for the field a reference yielded, null for none.
static bool answer(const Field *f, FieldQuestion q) {
  if (q == AskDeclared) return f != nullptr;
  if (!f || f->value.type == TNull) return true;
  if (q == AskNull) return false;
  const Value &v = f->value;
  if (v.type == TString) return isBlankText(v);
  return v.type == TTuple && v.tuple->count == 0;
}

// Resolves the reference and answers the question about its field.
static Value *fieldTest(Value *result, RequestContext *ctx, Node **args, FieldQuestion q) {
  FieldRef ref;
  resolveFieldRef(ctx, args[0], &ref);
  bool yes = answer(refField(&ref), q);
  releaseFieldRef(ctx, &ref);
  return giveResult(result, makeBoolean(yes));
}

// isdecl(reference): whether the variable or field exists. Expressions that
// denote no storage count as existing.
Value *builtinIsDecl(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return fieldTest(result, ctx, args, AskDeclared);
}

// isnull(reference): missing, or Null.
Value *builtinIsNull(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return fieldTest(result, ctx, args, AskNull);
}

// isempty(reference): missing, Null, a String of blanks only (tabs are not
// blank here), or a Tuple without fields.
Value *builtinIsEmpty(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return fieldTest(result, ctx, args, AskEmpty);
}

// fname(reference): the spelling of the field's name; Null for a missing or
// unnamed field.
Value *builtinFname(Value *result, RequestContext *ctx, int32_t, Node **args) {
  FieldRef ref;
  resolveFieldRef(ctx, args[0], &ref);
  const Field *f = refField(&ref);
  Value r = kNullValue;
  if (f && f->name)
    r = makeString(ctx, identifierText(ctx, f->name),
                   static_cast<int32_t>(identifierLength(ctx, f->name)));
  releaseFieldRef(ctx, &ref);
  return giveResult(result, r);
}

// default(reference, ...): the value of the first reference that yields a
// field holding something other than Null, as it is stored; Null when none
// does. Later references are not resolved.
Value *builtinDefault(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  for (int32_t i = 0; i < count; i++) {
    Value tuple = kNullValue;
    Identifier name = 0;
    Field *f = evalfield(ctx, referenceOf(args[i]), &tuple, &name);
    // A loose field (a constant, a call) hands its value on as it came,
    // TEMPORARY or not; a Null one holds nothing to release.
    if (f && f->value.type != TNull) return giveResult(result, f->value);
  }
  return giveResult(result, kNullValue);
}
