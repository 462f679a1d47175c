// Conversions: integer, real, and the deep copy of copy and clone.
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/numbers.h"
#include "interpreter/eval.h"

// integer(value [, base]): the value as an Integer, Null for Null and for a
// text that is no number. The base is evaluated only for a String.
Value *builtinInteger(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value v = eval(ctx, args[0]);
  switch (v.type) {
    case TNull:
    case TInteger:
      return giveResult(result, v);
    case TReal:
      return giveResult(result, makeInteger(truncateToInteger(v.real)));
    case TBoolean:
      return giveResult(result, makeInteger(v.integer ? 1 : 0));
    case TString: {
      int base = 10;
      if (count > 1) {
        Value b = eval(ctx, args[1]);
        if (b.type != TInteger) builtinError(ctx, "Base Argument must be of type integer");
        base = b.integer;
      }
      int32_t n = 0;
      bool ok = textToInteger(textOf(v), base, &n);
      dropArgument(ctx, &v);
      return giveResult(result, ok ? makeInteger(n) : kNullValue);
    }
    default:
      builtinError(ctx, "Type error in integer function");
  }
}

// real(value): the value as a Real, Null for Null and for a text that is no
// number. An Error or a Tuple has no number: a runtime error.
Value *builtinReal(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value v = eval(ctx, args[0]);
  switch (v.type) {
    case TNull:
    case TReal:
      return giveResult(result, v);
    case TInteger:
      return giveResult(result, makeReal(v.integer));
    case TBoolean:
      return giveResult(result, makeReal(v.integer ? 1.0 : 0.0));
    case TString: {
      double d = 0;
      bool ok = textToReal(textOf(v), &d);
      dropArgument(ctx, &v);
      return giveResult(result, ok ? makeReal(d) : kNullValue);
    }
    default:
      builtinError(ctx, "Type error in real function");
  }
}

// copy(value), clone(value): a deep copy, so that changing it never changes
// the value it was made from.
Value *builtinCopy(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value v = eval(ctx, args[0]);
  Value c = cloneChecked(ctx, v);
  c.flags = c.type == TString || c.type == TTuple ? TEMPORARY : 0;
  dropArgument(ctx, &v);
  return giveResult(result, c);
}
