// The conversions of operands: the common type of a binary operator and the
// conversion of an operand to it.
#include "base/messagelist.h"
#include "base/numbertext.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/raise.h"

namespace {

// Brings the two operands of a binary operator to one type. commonType chooses the type from both
// operand types and the operator, and Coerce then converts a single operand to it. A common type
// of TNull means the pair has none, and Coerce raises on it before looking at the value.
bool nullAbsorbing(uint32_t op) {
  switch (op) {
    case OpPlus: case OpMinus: case OpTimes: case OpDivide: case OpModulo: case OpEqual:
    case OpNotEqual:
      return true;
  }
  return false;
}

// An Integer or a Real as a TEMPORARY String.
Value numberString(RequestContext *ctx, Value v) {
  char buf[kRealTextSize];
  return makeString(ctx, buf, numberText(buf, v));
}

}  // namespace

// With OpPlus, Null and Integer give TInteger, so Coerce turns the Null into 0; with OpLess the
// same pair gives TNull, which Coerce rejects.
ValueType commonType(ValueType l, ValueType r, uint32_t op) {
  if (l == r) return l;
  if ((l == TReal && r == TInteger) || (l == TInteger && r == TReal)) return TReal;
  if ((l == TString && (r == TInteger || r == TReal)) ||
      (r == TString && (l == TInteger || l == TReal)))
    return TString;
  if (l == TNull && nullAbsorbing(op)) return r;
  if (r == TNull && nullAbsorbing(op)) return l;
  // A Boolean beside another type still gives TBoolean, so that Coerce complains about the operand
  // that is no Boolean, or takes a Null as false.
  if (l != TBoolean && r != TBoolean) return TNull;
  return TBoolean;
}

Value Coerce(RequestContext *ctx, Value v, ValueType target, Position at) {
  if (target == TNull) raiseError(ctx, "Operator needs a non null argument", at);
  if (v.type == target) return v;
  switch (target) {
    case TInteger:
      if (v.type == TNull) return makeInteger(0);
      return v;
    case TReal:
      if (v.type == TNull) return makeReal(0.0);
      if (v.type == TInteger) return makeReal(v.integer);
      return v;
    case TBoolean:
      if (v.type == TNull) return kFalseValue;
      if (v.type == TTuple) internalError(ctx, "Coerce: Internal error: not a valid expression tag '", TTuple);
      // The first message is only reported so that the hint can follow; raiseError then ends the
      // evaluation.
      reportError(ctx, "Type error, Boolean argument was expected", SevError, at);
      raiseError(ctx, "(make sure you have used == instead of =)", at);
    case TString:
      if (v.type == TNull) return makeStringView(nullptr, 0);
      if (v.type == TInteger || v.type == TReal) return numberString(ctx, v);
      return v;
    default:
      return v;  // Tuple: a Null stays Null
  }
}
