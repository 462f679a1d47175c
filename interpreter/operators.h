// The unary and binary operators over evaluated operands.
#pragma once

#include "base/value.h"

struct RequestContext;
struct ExprNode;

// Applies the binary operator of `node` to the evaluated operands (left
// evaluated first). Takes over both: TEMPORARY operands are released.
Value applyBinary(RequestContext *ctx, const ExprNode *node, Value left, Value right);

// Applies the unary operator of `node` to its evaluated operand.
Value applyUnary(RequestContext *ctx, const ExprNode *node, Value operand);

// The longest string a concatenation makes.
constexpr int32_t kMaxConcatLength = 32767;
