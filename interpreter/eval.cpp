// The evaluators: values of expressions, assignable cells and fields.
#include "interpreter/eval.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "base/page.h"
#include "builtins/registry.h"
#include "frontend/tree.h"
#include "interpreter/calls.h"
#include "interpreter/code.h"
#include "interpreter/operators.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "runtime/variables.h"

namespace {

const char kNotAssignable[] =
    "lvalue expected, i.e. as variable or tuple field where a value can be assigned to ";

// The identifier a String index names (entered when new).
Identifier indexName(RequestContext *ctx, Value index) {
  if (!index.str.text) return internIdentifier(ctx, "", 0);
  return internIdentifier(ctx, index.str.text, strlen(index.str.text));
}

Value evalName(RequestContext *ctx, const NameNode *n) {
  Identifier name = n->name;
  // Names above every predefined one are plain locals: no further checks.
  if (name <= predefined.serverLast) {
    Value v = readVariable(ctx, currentLocals(ctx), name);
    if (v.type == TError)
      raiseErrorInfo(ctx, "Undefined variable", identifierText(ctx, name), nodePosition(n));
    return v;
  }
  Value *v = lookupField(currentLocals(ctx), name);
  if (!v) raiseErrorInfo(ctx, "Undefined variable", identifierText(ctx, name), nodePosition(n));
  Value r = *v;
  r.flags = 0;
  return r;
}

Value evalSelect(RequestContext *ctx, const SelectNode *n) {
  checkStackAt(ctx, kExpressionTooDeep, n);
  return selectValue(ctx, n, *evallvalue(ctx, n->base));
}

}  // namespace

Value selectValue(RequestContext *ctx, const SelectNode *n, Value base) {
  if (base.type != TTuple)
    raiseError(ctx, "The expression before the . must lead to a tuple.", nodePosition(n));
  Field *f = findField(base.tuple, n->field);
  if (!f) raiseErrorInfo(ctx, "Undefined tuple field ", identifierText(ctx, n->field), nodePosition(n));
  Value r = f->value;
  r.flags = 0;
  return r;
}

namespace {

// A field value of a tuple that the caller will release: the result must
// not be a view into it.
Value fieldResult(RequestContext *ctx, Value base, const Value *field) {
  if (!(base.flags & TEMPORARY)) {
    Value r = *field;
    r.flags = 0;
    return r;
  }
  Value r = copyValue(ctx, *field);
  r.flags = TEMPORARY;
  releaseValue(ctx, &base);
  return r;
}

Value evalIndex(RequestContext *ctx, const ExprNode *n) {
  checkStackAt(ctx, kExpressionTooDeep, n);
  Value index = eval(ctx, n->right);
  return indexValue(ctx, n, index, eval(ctx, n->left));
}

}  // namespace

Value indexValue(RequestContext *ctx, const ExprNode *n, Value index, Value base) {
  if (index.type == TString && base.type == TTuple) {
    Identifier name = indexName(ctx, index);
    releaseTemporary(ctx, index);
    Field *f = findField(base.tuple, name);
    if (!f) {
      releaseTemporary(ctx, base);
      return kNullValue;
    }
    return fieldResult(ctx, base, &f->value);
  }
  if (index.type != TInteger) raiseError(ctx, "Index must be of type integer", nodePosition(n));
  int32_t i = index.integer;
  if (base.type == TString) {
    if (i < 0 || i >= base.str.length) raiseError(ctx, "Index out of bounds", nodePosition(n));
    Value r = makeString(ctx, base.str.text + i, 1);
    releaseTemporary(ctx, base);
    return r;
  }
  if (base.type == TTuple) {
    Field *f = fieldAt(base, i);
    if (!f) raiseError(ctx, "Index out of bounds", nodePosition(n));
    return fieldResult(ctx, base, &f->value);
  }
  raiseError(ctx, "The expression before the [] must lead to a tuple or a string", nodePosition(n));
}

namespace {

Value evalAssign(RequestContext *ctx, const ExprNode *n) {
  checkStackAt(ctx, kExpressionTooDeep, n);
  Value *cell = assignValue(ctx, n);
  Value r = *cell;
  r.flags = 0;
  return r;
}

Value evalCall(RequestContext *ctx, const CallNode *n) {
  if (!n->builtin) {
    Value result = kNullValue;
    callDefinition(ctx, n->name, nullptr, n->arguments, nodePosition(n), &result, kNullValue);
    result.flags = TEMPORARY;
    return result;
  }
  checkStackAt(ctx, kExpressionTooDeep, n);
  // Most calls have few arguments; a long list gets an array of its own.
  Node *local[16];
  int32_t count = 0;
  for (Node *a = n->arguments; a; a = a->next) count++;
  Node **args = count <= 16 ? local : allocArray<Node *>(ctx, static_cast<size_t>(count));
  int32_t i = 0;
  for (Node *a = n->arguments; a; a = a->next) args[i++] = static_cast<ArgNode *>(a)->value;
  Value result = builtinCallValue(ctx, n, count, args);
  if (args != local) freeMemory(ctx, args);
  return result;
}

}  // namespace

Value builtinCallValue(RequestContext *ctx, const CallNode *n, int32_t count, Node **args) {
  BuiltinEntry *entry = n->builtin;
  if (!entry->handler)
    raiseErrorInfo(ctx, "Unknown Function ", identifierText(ctx, n->name), nodePosition(n));
  ctx->page->position = nodePosition(n);
  Value result = kNullValue;
  entry->handler(&result, ctx, count, args);
  return result;
}

namespace {

// The kinds eval meets less often, kept out of eval itself so that the hot
// cases (constants, names, operators) run in a small frame.
[[gnu::noinline]] Value evalOther(RequestContext *ctx, Node *e) {
  switch (e->kind) {
    case TKconst: {
      // emptytuple: a new tuple on every evaluation.
      Value t;
      makeEmptyTuple(ctx, &t);
      t.flags = TEMPORARY;
      return t;
    }
    case TKName:
      return evalName(ctx, static_cast<NameNode *>(e));
    case TKexprun: {
      ExprNode *x = static_cast<ExprNode *>(e);
      checkStackAt(ctx, kExpressionTooDeep, x);
      return applyUnary(ctx, x, eval(ctx, x->right));
    }
    case TKassignexpr:
      return evalAssign(ctx, static_cast<ExprNode *>(e));
    case TKselect:
      return evalSelect(ctx, static_cast<SelectNode *>(e));
    case TKindex:
      return evalIndex(ctx, static_cast<ExprNode *>(e));
    case TKcall:
      return evalCall(ctx, static_cast<CallNode *>(e));
    case TKcopy: {
      checkStackAt(ctx, kExpressionTooDeep, e);
      Value v = eval(ctx, static_cast<ExprNode *>(e)->right);
      if (v.flags & TEMPORARY) return v;
      v = copyValue(ctx, v);
      v.flags = TEMPORARY;
      return v;
    }
  }
  internalError(ctx, "eval: Internal error: not a valid expression tag'", e->kind);
}

// Dense numbers of the operators the integer fast path handles, so that it
// dispatches through one small table.
enum FastOp : uint8_t { FNone, FPlus, FMinus, FTimes, FLess, FLessEqual, FEqual, FNotEqual, FModulo };
struct FastOpTable {
  uint8_t code[128];
  constexpr FastOpTable() : code() {
    code[OpPlus] = FPlus;
    code[OpMinus] = FMinus;
    code[OpTimes] = FTimes;
    code[OpLess] = FLess;
    code[OpLessEqual] = FLessEqual;
    code[OpEqual] = FEqual;
    code[OpNotEqual] = FNotEqual;
    code[OpModulo] = FModulo;
  }
};
constexpr FastOpTable kFastOps;

// Integer operands of the operators that cannot fail; false for the others.
[[gnu::always_inline]] inline bool integerFast(uint32_t op, int32_t a, int32_t b, Value *out) {
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  if (op >= 128) return false;
  switch (kFastOps.code[op]) {
    case FPlus: *out = makeInteger(static_cast<int32_t>(ua + ub)); return true;
    case FMinus: *out = makeInteger(static_cast<int32_t>(ua - ub)); return true;
    case FTimes: *out = makeInteger(static_cast<int32_t>(ua * ub)); return true;
    case FLess: *out = makeBoolean(a < b); return true;
    case FLessEqual: *out = makeBoolean(a <= b); return true;
    case FEqual: *out = makeBoolean(a == b); return true;
    case FNotEqual: *out = makeBoolean(a != b); return true;
    case FModulo:
      if (b <= 0) return false;  // zero and -1 go the careful way
      *out = makeInteger(a % b);
      return true;
  }
  return false;
}

// The value of a constant or of a plain local without a call of eval; false
// when the node needs the full evaluation (or raises an error there).
inline bool leafValue(RequestContext *ctx, const Node *e, Value *out) {
  if (e->kind == TKconst) {
    const Value &c = static_cast<const ConstNode *>(e)->value;
    if (c.type == TTuple) return false;
    *out = c;
    return true;
  }
  if (e->kind != TKName) return false;
  Identifier name = static_cast<const NameNode *>(e)->name;
  // Names up to the last predefined one may be server variables or slots.
  if (name <= predefined.serverLast) return false;
  TupleData *t = ctx->scopes->currentFrame->locals.tuple;
  for (Field *f = t->fields, *end = f + t->count; f < end; f++) {
    if (f->name != name) continue;
    *out = f->value;
    out->flags = 0;
    return true;
  }
  return false;
}

// The Integer value of a constant or a plain local Integer variable.
[[gnu::always_inline]] inline bool intLeaf(RequestContext *ctx, const Node *e, int32_t *out) {
  if (e->kind == TKconst) {
    const Value &c = static_cast<const ConstNode *>(e)->value;
    if (c.type != TInteger) return false;
    *out = c.integer;
    return true;
  }
  if (e->kind != TKName) return false;
  Identifier name = static_cast<const NameNode *>(e)->name;
  if (name <= predefined.serverLast) return false;
  TupleData *t = ctx->scopes->currentFrame->locals.tuple;
  for (Field *f = t->fields, *end = f + t->count; f < end; f++) {
    if (f->name != name) continue;
    if (f->value.type != TInteger) return false;
    *out = f->value.integer;
    return true;
  }
  return false;
}

// Operator levels the fast path looks down from a node. The first try of an
// expression looks all the way down (a long sum of Integers is computed
// without Values). When it fails, eval goes down one level and tries again
// from there: the later tries look down kFastDepth levels only, or a chain
// such as "a" + "b" + ... would be walked once per level.
constexpr int kFastDepth = 8;
constexpr int kUnbounded = 0x7fffffff;

bool evalInt(RequestContext *ctx, const Node *e, int32_t *out, int depth);
Value evalBelowFailure(RequestContext *ctx, Node *e);

[[gnu::always_inline]] inline bool intOperand(RequestContext *ctx, const Node *e, int32_t *out,
                                              int depth = kUnbounded) {
  if (e->kind != TKexprbin) return intLeaf(ctx, e, out);
  return depth > 0 && evalInt(ctx, e, out, depth - 1);
}

// The Integer value of an operator expression made only of Integer
// constants, plain local Integer variables and the arithmetic operators,
// computed without Values; false as soon as anything else appears (another
// type, a call, an error to raise). Such expressions change nothing, so the
// caller may then evaluate the same expression the general way.
bool evalInt(RequestContext *ctx, const Node *e, int32_t *out, int depth) {
  const ExprNode *x = static_cast<const ExprNode *>(e);
  checkStackAt(ctx, kExpressionTooDeep, x);
  int32_t a, b;
  if (!intOperand(ctx, x->left, &a, depth) || !intOperand(ctx, x->right, &b, depth)) return false;
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (x->op) {
    case OpPlus: *out = static_cast<int32_t>(ua + ub); return true;
    case OpMinus: *out = static_cast<int32_t>(ua - ub); return true;
    case OpTimes: *out = static_cast<int32_t>(ua * ub); return true;
    case OpDivide:
      if (b == 0 || b == -1) return false;  // the error and the wrap go the careful way
      *out = a / b;
      return true;
    case OpModulo:
      if (b == 0 || b == -1) return false;
      *out = a % b;
      return true;
  }
  return false;
}

}  // namespace

namespace {

// eval with the fast path looking down `depth` operator levels. Below a
// node where the fast path failed it looks down a bounded number of levels
// only (see kFastDepth).
[[gnu::always_inline]] inline Value evalAt(RequestContext *ctx, Node *e, int depth) {
  Value out;
  if (e->kind == TKexprbin) {
    ExprNode *x = static_cast<ExprNode *>(e);
    int32_t a, b;
    if (intOperand(ctx, x->left, &a, depth) && intOperand(ctx, x->right, &b, depth) &&
        integerFast(x->op, a, b, &out))
      return out;
    Value l, r;
    checkStackAt(ctx, kExpressionTooDeep, x);
    if (!leafValue(ctx, x->left, &l)) l = evalBelowFailure(ctx, x->left);
    if (!leafValue(ctx, x->right, &r)) r = evalBelowFailure(ctx, x->right);
    if (l.type == TInteger && r.type == TInteger && integerFast(x->op, l.integer, r.integer, &out))
      return out;
    return applyBinary(ctx, x, l, r);
  }
  if (leafValue(ctx, e, &out)) return out;
  return evalOther(ctx, e);
}

Value evalBelowFailure(RequestContext *ctx, Node *e) { return evalAt(ctx, e, kFastDepth); }

Value treeEval(RequestContext *ctx, Node *e) { return evalAt(ctx, e, kUnbounded); }

Value *treeLvalue(RequestContext *ctx, Node *e);

}  // namespace

Value eval(RequestContext *ctx, Node *e) {
  if (ctx->scopes->treeWalk) return treeEval(ctx, e);
  if (e->kind == TKconst) {
    const Value &c = static_cast<const ConstNode *>(e)->value;
    if (c.type != TTuple) return c;
  }
  return runValueCode(ctx, expressionCode(ctx, e));
}

Value *evallvalue(RequestContext *ctx, Node *e) {
  if (ctx->scopes->treeWalk) return treeLvalue(ctx, e);
  if (e->kind == TKName) return nameCell(ctx, static_cast<NameNode *>(e));
  return runCellCode(ctx, cellCode(ctx, e));
}

int evalTruth(RequestContext *ctx, Node *e) {
  if (e->kind == TKexprbin) {
    ExprNode *x = static_cast<ExprNode *>(e);
    int32_t a, b;
    if (intOperand(ctx, x->left, &a) && intOperand(ctx, x->right, &b)) {
      switch (x->op) {
        case OpLess: return a < b;
        case OpLessEqual: return a <= b;
        case OpGreaterEqual: return a >= b;
        case OpEqual: return a == b;
        case OpNotEqual: return a != b;
      }
    }
  }
  Value v = eval(ctx, e);
  if (v.type == TBoolean) return v.integer != 0;
  releaseTemporary(ctx, v);
  return -1;
}

Value *nameCell(RequestContext *ctx, const NameNode *n) {
  Identifier name = n->name;
  Value *cell;
  if (name == predefined.ff) {
    cell = &ctx->values->ff;
  } else if (name == predefined.gl) {
    cell = &ctx->values->gl;
  } else if (name == predefined.se) {
    cell = &ctx->values->se;
  } else {
    Value locals = currentLocals(ctx);
    cell = lookupField(locals, name);
    if (!cell) cell = appendField(ctx, locals, name);
  }
  ctx->page->position = nodePosition(n);
  return cell;
}

Value *selectCell(RequestContext *ctx, const SelectNode *s, Value base) {
  if (base.type != TTuple) raiseError(ctx, "Tuple type expected", nodePosition(s));
  Value *cell = lookupField(base, s->field);
  if (!cell) cell = appendField(ctx, base, s->field);
  ctx->page->position = nodePosition(s);
  return cell;
}

Value *indexCell(RequestContext *ctx, const ExprNode *x, Value index, Value base) {
  Value *cell;
  if (index.type == TString && base.type == TTuple) {
    Identifier name = indexName(ctx, index);
    releaseTemporary(ctx, index);
    cell = lookupField(base, name);
    if (!cell) cell = appendField(ctx, base, name);
  } else {
    if (index.type != TInteger) raiseError(ctx, "Index must be of type integer", nodePosition(x));
    if (base.type == TString)
      raiseError(ctx, "Character Indexing on left hand side not allowed", nodePosition(x));
    if (base.type != TTuple)
      raiseError(ctx, "Expression in front of [] must denote a tuple", nodePosition(x));
    Field *f = fieldAt(base, index.integer);
    if (!f) {
      char text[16];
      snprintf(text, sizeof text, "%d", index.integer);
      raiseErrorInfo(ctx, "Index out of bounds:", text, nodePosition(x));
    }
    cell = &f->value;
  }
  ctx->page->position = nodePosition(x);
  return cell;
}

void notAssignable(RequestContext *ctx, const Node *e) { raiseError(ctx, kNotAssignable, nodePosition(e)); }

namespace {

Value *treeLvalue(RequestContext *ctx, Node *e) {
  switch (e->kind) {
    case TKName:
      return nameCell(ctx, static_cast<NameNode *>(e));
    case TKselect: {
      SelectNode *s = static_cast<SelectNode *>(e);
      checkStackAt(ctx, kExpressionTooDeep, e);
      return selectCell(ctx, s, *evallvalue(ctx, s->base));
    }
    case TKindex: {
      ExprNode *x = static_cast<ExprNode *>(e);
      checkStackAt(ctx, kExpressionTooDeep, e);
      Value index = eval(ctx, x->right);
      return indexCell(ctx, x, index, *evallvalue(ctx, x->left));
    }
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKcall:
    case TKconst:
      notAssignable(ctx, e);
  }
  internalError(ctx, "evallvalue: Internal error: not a valid expression tag '", e->kind);
}

}  // namespace

Field *evalfield(RequestContext *ctx, Node *e, Value *tuple, Identifier *name) {
  *tuple = kNullValue;
  *name = 0;
  switch (e->kind) {
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKcall:
    case TKcopy:
    case TKconst: {
      Field *f = allocRecord<Field>(ctx);
      f->value = eval(ctx, e);
      f->value.flags = 0;
      return f;
    }
    case TKName: {
      Identifier id = static_cast<NameNode *>(e)->name;
      if (isServerVariable(ctx, id)) {
        Field *f = allocRecord<Field>(ctx);
        f->value = serverVariable(ctx, id);
        f->value.flags = 0;
        return f;
      }
      *tuple = currentLocals(ctx);
      *name = id;
      return findField(tuple->tuple, id);
    }
    case TKselect: {
      SelectNode *s = static_cast<SelectNode *>(e);
      Value base = *evallvalue(ctx, s->base);
      if (base.type != TTuple)
        raiseError(ctx, "The expression before the . must lead to a tuple, to select fields",
                   nodePosition(e));
      *tuple = base;
      *name = s->field;
      return findField(base.tuple, s->field);
    }
    case TKindex: {
      ExprNode *x = static_cast<ExprNode *>(e);
      Value index = eval(ctx, x->right);
      Value base = eval(ctx, x->left);
      if (index.type == TString && base.type == TTuple) {
        Identifier id = indexName(ctx, index);
        releaseTemporary(ctx, index);
        *tuple = base;
        *name = id;
        return findField(base.tuple, id);
      }
      if (index.type != TInteger) raiseError(ctx, "Index must be of type integer", nodePosition(e));
      if (base.type == TString) {
        releaseTemporary(ctx, base);
        Field *f = allocRecord<Field>(ctx);
        f->value = eval(ctx, e);
        f->value.flags = 0;
        return f;
      }
      if (base.type == TTuple) {
        Field *f = fieldAt(base, index.integer);
        *tuple = base;
        *name = f ? f->name : 0;
        return f;
      }
      raiseError(ctx, "The expression before the [] must lead to a tuple or a string",
                 nodePosition(e));
    }
  }
  internalError(ctx, "evalfield: Internal error: not a valid expression tag '", e->kind);
}

Value *assignValue(RequestContext *ctx, const ExprNode *n) {
  Node *target = n->left;
  Identifier name = target->kind == TKName ? static_cast<NameNode *>(target)->name : 0;
  if (name <= predefined.serverLast) {
    Value v = eval(ctx, n->right);
    Value *cell = evallvalue(ctx, target);
    storeValue(ctx, cell, v);
    return cell;
  }
  int32_t i;
  bool integer = intOperand(ctx, n->right, &i);
  return assignLocal(ctx, target, name, integer ? makeInteger(i) : eval(ctx, n->right));
}

Value *assignLocal(RequestContext *ctx, const Node *target, Identifier name, Value v) {
  assert(target->kind == TKName && name > predefined.serverLast);
  // Found or made here, as evallvalue would.
  Value locals = ctx->scopes->currentFrame->locals;
  TupleData *t = locals.tuple;
  Value *cell = nullptr;
  for (Field *f = t->fields, *end = f + t->count; f < end; f++) {
    if (f->name == name) {
      cell = &f->value;
      break;
    }
  }
  if (!cell) cell = appendField(ctx, locals, name);
  ctx->page->position = nodePosition(target);
  bool owned = v.type == TString || v.type == TTuple || cell->type == TString || cell->type == TTuple;
  if (owned) {
    storeValue(ctx, cell, v);
  } else {
    *cell = v;
    cell->flags = 0;
  }
  return cell;
}

char *evalToText(RequestContext *ctx, Node *e) { return evalexpr(ctx, eval(ctx, e)); }
