// The evaluators of expressions.
#pragma once

#include <cstdint>

#include "base/positions.h"
#include "base/value.h"

struct RequestContext;
struct Node;
struct NameNode;
struct SelectNode;
struct ExprNode;
struct CallNode;

// The value of an expression; TEMPORARY set when the receiver owns it.
Value eval(RequestContext *ctx, Node *expression);

// The cell an assignable expression denotes (a variable, a tuple field's
// value or one of the request-wide cells), created when missing.
Value *evallvalue(RequestContext *ctx, Node *expression);

// The field an expression denotes, for functions that change tuples in
// place; null when there is none. `tuple` receives the containing tuple (a
// Tuple value, or Null) and `name` the field name (0 when there is none).
Field *evalfield(RequestContext *ctx, Node *expression, Value *tuple, Identifier *name);

// Converts an operand to the type an operator works on.
Value Coerce(RequestContext *ctx, Value v, ValueType target, Position at);

// The type both operands of a binary operator are converted to.
ValueType commonType(ValueType left, ValueType right, uint32_t op);

// eval followed by evalexpr: a charged text owned by the caller, or null.
char *evalToText(RequestContext *ctx, Node *expression);

// The parts of evaluation after the operands are known, shared by every way
// of running a page. Each reads and raises as the expression would.

// `base.field` read (the base is the value of base's cell).
Value selectValue(RequestContext *ctx, const SelectNode *n, Value base);
// `base[index]` read.
Value indexValue(RequestContext *ctx, const ExprNode *n, Value index, Value base);
// A built-in function's call with its argument expressions.
Value builtinCallValue(RequestContext *ctx, const CallNode *n, int32_t count, Node **arguments);
// The cell of a name: ff, gl, se or a local, made when missing.
Value *nameCell(RequestContext *ctx, const NameNode *n);
// The cell of `base.field` and of `base[index]`, made when missing.
Value *selectCell(RequestContext *ctx, const SelectNode *n, Value base);
Value *indexCell(RequestContext *ctx, const ExprNode *n, Value index, Value base);
// The error of an assignment to an expression that denotes no cell.
[[noreturn]] void notAssignable(RequestContext *ctx, const Node *at);
