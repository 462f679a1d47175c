// Editing single tuple fields through a reference: TuDelField, TuName,
// TuAppField, TuInsField, TuAssField. Each needs a field that exists inside
// a tuple; anything else is refused before the tuple is touched.
#include "base/idents.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"

// Resolves the first argument and checks that it is an existing tuple field.
// `message` is the function's own text for a reference outside any tuple.
static void takeReference(RequestContext *ctx, Node *expression, FieldRef *ref,
                          const char *message) {
  resolveFieldRef(ctx, expression, ref);
  if (ref->tuple.type != TTuple) builtinError(ctx, message);
  if (!refField(ref)) builtinError(ctx, "The tuple field does not exist");
}

// The referenced field once the other arguments have been evaluated; they
// may have shortened the tuple.
static Field *referencedField(RequestContext *ctx, const FieldRef *ref) {
  Field *f = refField(ref);
  if (!f) builtinError(ctx, "The tuple field does not exist");
  return f;
}

// A name argument: Null for none, or a String made an identifier.
static Identifier takeName(RequestContext *ctx, Node *expression) {
  Value name = eval(ctx, expression);
  if (name.type == TNull) return 0;
  if (name.type != TString) builtinTypeError(ctx, TString, 1);
  Identifier id = internIdentifier(ctx, textOf(name), static_cast<size_t>(name.str.length));
  dropArgument(ctx, &name);
  return id;
}

// TuDelField(reference [, n]): n fields (default 1) removed, from the
// referenced one on, or all to the end when fewer remain.
Value *builtinTuDelField(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  FieldRef ref;
  takeReference(ctx, args[0], &ref, "Operand must denote a tuple field");
  int32_t n = 1;
  if (count > 1) {
    Value v = eval(ctx, args[1]);
    if (v.type != TInteger) builtinTypeError(ctx, TInteger, 1);
    if (v.integer < 0) builtinError(ctx, "The number of fields to delete must not be negative");
    n = v.integer;
  }
  deleteFields(ctx, ref.tuple, referencedField(ctx, &ref), n);
  releaseFieldRef(ctx, &ref);
  return giveResult(result, kNullValue);
}

// TuName(reference, name): the field gets the name, or none for Null. A
// name some field of the tuple already has, the referenced one included,
// leaves the field unnamed.
Value *builtinTuName(Value *result, RequestContext *ctx, int32_t, Node **args) {
  FieldRef ref;
  takeReference(ctx, args[0], &ref, "Operand must denote a tuple field");
  Identifier name = takeName(ctx, args[1]);
  Field *f = referencedField(ctx, &ref);
  f->name = name && !findField(ref.tuple.tuple, name) ? name : 0;
  releaseFieldRef(ctx, &ref);
  return giveResult(result, kNullValue);
}

enum FieldEdit { EditAppend, EditInsert, EditAssign };

// TuAppField, TuInsField, TuAssField (reference, [name,] value). With two
// arguments the second is a reference whose field gives name and value.
static Value *editField(Value *result, RequestContext *ctx, int32_t count, Node **args,
                        FieldEdit edit) {
  FieldRef ref;
  takeReference(ctx, args[0], &ref, "First Operand must denote a tuple field");
  Identifier name = 0;
  Value value;
  if (count > 2) {
    name = takeName(ctx, args[1]);
    value = ownedClone(ctx, eval(ctx, args[2]));
  } else {
    FieldRef source;
    resolveFieldRef(ctx, args[1], &source);
    const Field *s = refField(&source);
    if (!s) builtinError(ctx, "The second operand denotes no field");
    name = s->name;
    value = cloneChecked(ctx, s->value);
    value.flags = 0;
    releaseFieldRef(ctx, &source);
  }
  Field *f = referencedField(ctx, &ref);
  // Looked up before the new field exists; for TuAssField the field's own
  // current name counts as taken.
  bool nameFree = name && !findField(ref.tuple.tuple, name);
  if (edit == EditAppend) {
    f = insertFieldAfter(ctx, ref.tuple, f);
  } else if (edit == EditInsert) {
    f = insertFieldBefore(ctx, ref.tuple, f);
  } else if (f->value.type == TString || f->value.type == TTuple) {
    releaseValue(ctx, &f->value);
  }
  f->name = nameFree ? name : 0;
  f->value = value;
  releaseFieldRef(ctx, &ref);
  return giveResult(result, kNullValue);
}

// TuAppField: a new field right after the referenced one.
Value *builtinTuAppField(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  return editField(result, ctx, count, args, EditAppend);
}

// TuInsField: a new field right before the referenced one.
Value *builtinTuInsField(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  return editField(result, ctx, count, args, EditInsert);
}

// TuAssField: the referenced field itself gets the name and the value.
Value *builtinTuAssField(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  return editField(result, ctx, count, args, EditAssign);
}
