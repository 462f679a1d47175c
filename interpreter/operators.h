// The unary and binary operators over evaluated operands.
#pragma once

#include <cassert>

#include "base/value.h"
#include "frontend/tree.h"
#include "interpreter/code.h"
#include "interpreter/raise.h"

struct RequestContext;

// Applies the binary operator of `node` to the evaluated operands (left
// evaluated first). Takes over both: TEMPORARY operands are released.
Value applyBinary(RequestContext *ctx, const ExprNode *node, Value left, Value right);

// Applies the unary operator of `node` to its evaluated operand.
Value applyUnary(RequestContext *ctx, const ExprNode *node, Value operand);

// The longest string a concatenation makes.
constexpr int32_t kMaxConcatLength = 32767;

// Ends the request with the division error of an Integer / or % at the node.
[[noreturn]] void integerDivisionByZero(RequestContext *ctx, const ExprNode *node);

// The comparison `op` on two Integers; integerOp's Booleans and the
// runner's branches both come from here.
TNX_RUNNER_INLINE bool integerTest(uint32_t op, int32_t a, int32_t b) {
  switch (op) {
    case OpLess: return a < b;
    case OpLessEqual: return a <= b;
    case OpGreaterEqual: return a >= b;
    case OpEqual: return a == b;
    default: assert(op == OpNotEqual); return a != b;
  }
}

// The arithmetic operator `op` (the node's: + - * / %) on two Integers, by
// integerOp's rules. An Integer whatever the operator, so that a result
// stored at once needs no test of its type.
TNX_RUNNER_INLINE int32_t integerArithmetic(RequestContext *ctx, const ExprNode *node, uint32_t op,
                                            int32_t a, int32_t b) {
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case OpPlus: return static_cast<int32_t>(ua + ub);
    case OpMinus: return static_cast<int32_t>(ua - ub);
    case OpTimes: return static_cast<int32_t>(ua * ub);
    case OpDivide:
      // One test for the two divisors the hardware cannot take (0 and -1).
      if (__builtin_expect(ub + 1u <= 1u, 0)) {
        if (b == 0) integerDivisionByZero(ctx, node);
        return static_cast<int32_t>(0u - ua);
      }
      return a / b;
    default:
      assert(op == OpModulo);
      if (__builtin_expect(ub + 1u <= 1u, 0)) {
        if (b == 0) integerDivisionByZero(ctx, node);
        return 0;
      }
      return a % b;
  }
}

// The binary operator `op` (the node's) on two Integers: sums, differences
// and products wrap around in 32 bits, the smallest Integer divided by -1 is
// itself, and comparisons give Booleans. Every Integer operation goes
// through here.
TNX_RUNNER_INLINE Value integerOp(RequestContext *ctx, const ExprNode *node, uint32_t op,
                                              int32_t a, int32_t b) {
  switch (op) {
    case OpPlus:
    case OpMinus:
    case OpTimes:
    case OpDivide:
    case OpModulo: return makeInteger(integerArithmetic(ctx, node, op, a, b));
    case OpLess:
    case OpLessEqual:
    case OpGreaterEqual:
    case OpEqual:
    case OpNotEqual: return makeBoolean(integerTest(op, a, b));
    case OpAnd: return makeBoolean(a != 0 && b != 0);
    case OpOr: return makeBoolean(a != 0 || b != 0);
  }
  internalError(ctx, "eval: Internal error: not a valid expression tag'", node->kind);
}
