// Arithmetic, comparison and logical operators on values.
#include "interpreter/operators.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/raise.h"

namespace {

// Evaluates operators on operands that are already values, so both sides of a logical operator
// have been computed before they arrive. applyBinary settles the comma, two Integers and an
// equality test with one Null directly; other pairs are brought to a common type and handed to the
// function for that type. An operator that function has no case for ends the run through
// raiseError, which does not return. Operands are handed over for good: string storage may be
// freed or reused for the result.
const char kErrBoolean[] = "This operator does not work on boolean arguments.";
const char kErrReal[] = "This operator does not work on real arguments.";
const char kErrString[] = "This operator does not work on string arguments.";
const char kErrTuple[] = "This operator does not work on tuple arguments.";

// Negation wraps around: the smallest Integer negated is itself.
inline int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Reals have no logical operators: OpAnd and OpOr leave the switch and reach the error at the end.
Value realOp(RequestContext *ctx, const ExprNode *node, double a, double b) {
  switch (node->op) {
    case OpPlus: return makeReal(a + b);
    case OpMinus: return makeReal(a - b);
    case OpTimes: return makeReal(a * b);
    case OpDivide:
      // Negative zero compares equal to 0.0 and is caught too. Without the test the division would
      // yield an infinity or NaN instead of an error.
      if (b == 0.0) raiseError(ctx, "division by zero", nodePosition(node));
      return makeReal(a / b);
    case OpModulo:
      if (b == 0.0) raiseError(ctx, "division by zero", nodePosition(node));
      // The remainder takes the sign of the left operand: -7.5 and 2 give -1.5.
      return makeReal(fmod(a, b));
    case OpLess: return makeBoolean(a < b);
    case OpLessEqual: return makeBoolean(a <= b);
    case OpGreaterEqual: return makeBoolean(a >= b);
    case OpEqual: return makeBoolean(a == b);
    case OpNotEqual: return makeBoolean(a != b);
  }
  raiseError(ctx, kErrReal, nodePosition(node));
}

// Comparisons use the stored integers, so false (0) sorts before true (1), while the logical
// operators only ask whether each one is nonzero.
Value booleanOp(RequestContext *ctx, const ExprNode *node, int32_t a, int32_t b) {
  switch (node->op) {
    case OpEqual: return makeBoolean(a == b);
    case OpNotEqual: return makeBoolean(a != b);
    case OpLess: return makeBoolean(a < b);
    case OpLessEqual: return makeBoolean(a <= b);
    case OpGreaterEqual: return makeBoolean(a >= b);
    case OpAnd: return makeBoolean(a != 0 && b != 0);
    case OpOr: return makeBoolean(a != 0 || b != 0);
  }
  raiseError(ctx, kErrBoolean, nodePosition(node));
}

// Bytes compared as unsigned up to the first difference or NUL. An empty
// string compares the same with or without storage.
int compareText(Value l, Value r) {
  const unsigned char *a = reinterpret_cast<const unsigned char *>(l.str.text ? l.str.text : "");
  const unsigned char *b = reinterpret_cast<const unsigned char *>(r.str.text ? r.str.text : "");
  while (*a && *a == *b) a++, b++;
  // At a common end both bytes are NUL and the result is 0. "ab" against "abc" gives 0 - 99, so a
  // prefix sorts first.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

// The new string: left bytes, then right bytes, cut at 32767. Always has
// storage. A TEMPORARY left operand is grown in place instead of copied.
Value concatenate(RequestContext *ctx, Value l, Value r) {
  int64_t ll = l.str.length, rl = r.str.length;
  if (ll > kMaxConcatLength) ll = kMaxConcatLength;
  // The left text has priority: lengths 32760 and 100 leave 7 bytes of the right one, and a left
  // text of 32767 leaves none.
  if (ll + rl > kMaxConcatLength) rl = kMaxConcatLength - ll;
  size_t total = static_cast<size_t>(ll + rl);
  char *text;
  if ((l.flags & TEMPORARY) && l.str.text) {
    // The block may move, so the old pointer is dead from here on. The left operand is not
    // released on this path because its storage becomes the result.
    text = static_cast<char *>(reallocMemory(ctx, l.str.text, total + 1));
  } else {
    text = static_cast<char *>(allocMemory(ctx, total + 1));
    if (ll) memcpy(text, l.str.text, static_cast<size_t>(ll));
    releaseTemporary(ctx, l);
  }
  if (rl) memcpy(text + ll, r.str.text, static_cast<size_t>(rl));
  text[total] = '\0';
  releaseTemporary(ctx, r);
  return makeStringView(text, static_cast<int32_t>(total), TEMPORARY);
}

Value stringOp(RequestContext *ctx, const ExprNode *node, Value l, Value r) {
  // concatenate disposes of both operands itself, so this must return before the releases below.
  if (node->op == OpPlus) return concatenate(ctx, l, r);
  bool result;
  switch (node->op) {
    case OpEqual: result = compareText(l, r) == 0; break;
    case OpNotEqual: result = compareText(l, r) != 0; break;
    case OpLess: result = compareText(l, r) < 0; break;
    case OpLessEqual: result = compareText(l, r) <= 0; break;
    case OpGreaterEqual: result = compareText(l, r) >= 0; break;
    default: raiseError(ctx, kErrString, nodePosition(node));
  }
  releaseTemporary(ctx, l);
  releaseTemporary(ctx, r);
  return makeBoolean(result);
}

// Tuples compare by identity: two separate tuples with the same contents are unequal.
Value tupleOp(RequestContext *ctx, const ExprNode *node, Value l, Value r) {
  bool result;
  switch (node->op) {
    case OpEqual: result = l.tuple == r.tuple; break;
    case OpNotEqual: result = l.tuple != r.tuple; break;
    default: raiseError(ctx, kErrTuple, nodePosition(node));
  }
  releaseTemporary(ctx, l);
  releaseTemporary(ctx, r);
  return makeBoolean(result);
}

}  // namespace

void integerDivisionByZero(RequestContext *ctx, const ExprNode *node) {
  raiseError(ctx, "Division by zero", nodePosition(node));
}

Value applyBinary(RequestContext *ctx, const ExprNode *node, Value l, Value r) {
  uint32_t op = node->op;
  if (op == OpComma) {
    releaseTemporary(ctx, l);
    return r;
  }
  // Two Integers need no common type or conversion, and own no storage to release.
  if (l.type == TInteger && r.type == TInteger) return integerOp(ctx, node, op, l.integer, r.integer);
  ValueType lt = static_cast<ValueType>(l.type), rt = static_cast<ValueType>(r.type);
  // Exactly one Null operand: unequal, whatever the other one holds.
  if ((op == OpEqual || op == OpNotEqual) && (lt == TNull) != (rt == TNull)) {
    releaseTemporary(ctx, l);
    releaseTemporary(ctx, r);
    return makeBoolean(op == OpNotEqual);
  }
  ValueType ct = commonType(lt, rt, op);
  Position at = nodePosition(node);
  // lt and rt keep the types from before conversion, so an operand already of the common type is
  // left alone.
  if (lt != ct) l = Coerce(ctx, l, ct, at);
  if (rt != ct) r = Coerce(ctx, r, ct, at);
  switch (ct) {
    case TInteger: return integerOp(ctx, node, op, l.integer, r.integer);
    case TReal: return realOp(ctx, node, l.real, r.real);
    case TBoolean: return booleanOp(ctx, node, l.integer, r.integer);
    case TString: return stringOp(ctx, node, l, r);
    case TTuple: return tupleOp(ctx, node, l, r);
    default:
      // Both Null (or both undefined).
      if (op == OpEqual) return kTrueValue;
      if (op == OpNotEqual) return kFalseValue;
      // With no value on either side only equality has an answer; other operators end here.
      raiseError(ctx, "Type error", at);
  }
}

Value applyUnary(RequestContext *ctx, const ExprNode *node, Value v) {
  Position at = nodePosition(node);
  // The operand is its own target type: only a Null fails here.
  v = Coerce(ctx, v, static_cast<ValueType>(v.type), at);
  // Whatever is not OpNegate is treated as logical not, which accepts only a Boolean; negation
  // accepts only Integer and Real.
  bool negate = node->op == OpNegate;
  switch (v.type) {
    case TInteger:
      if (negate) return makeInteger(wrapSub(0, v.integer));
      raiseError(ctx, "This unary operator does not work on an integer argument.", at);
    case TReal:
      if (negate) return makeReal(-v.real);
      raiseError(ctx, "This unary operator does not work on a real argument.", at);
    case TBoolean:
      if (!negate) return makeBoolean(v.integer == 0);
      raiseError(ctx, "This unary operator does not work on a boolean argument.", at);
  }
  // Types without a case above end here. The text carries its own newline because
  // internalErrorLine writes it unchanged.
  char line[96];
  snprintf(line, sizeof line, "eval: Internal error: not a valid type for unary expression: %d\n", v.type);
  internalErrorLine(ctx, line);
}
