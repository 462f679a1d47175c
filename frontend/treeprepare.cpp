// The copy-insertion pass over expressions.
//
// Each expression gets a level: 0 it cannot change variables, 1 it calls a
// function made with <def (which may), 2 it assigns. When an operand that is
// evaluated later has a level of 1 or more, the operand evaluated first is
// wrapped in a TKcopy so that it keeps its value.
#include <cassert>

#include "base/messagelist.h"
#include "frontend/tree.h"
#include "interpreter/stack.h"

namespace {

// The operand as the evaluator must see it when something evaluated after it
// has the given level: inside a TKcopy, or as it is where no copy is needed.
Node *wrap(RequestContext *ctx, Node *e, int level) {
  switch (e->kind) {
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKindex:
    case TKselect:
      return makeExpr(ctx, TKcopy, NoPosition, nullptr, 0, e);
    case TKName:
      return level >= 2 ? makeExpr(ctx, TKcopy, NoPosition, nullptr, 0, e) : e;
    default:  // TKcall, TKconst, field references, and a TKcopy is never wrapped again
      return e;
  }
}

// The level of the expression; wraps its operands in place as needed.
int prepare(RequestContext *ctx, Node *e) {
  assert(e);
  // A page can nest an expression far deeper than any stack (a chain of a
  // million additions): end the run with a message, not a crash.
  if (stackExhausted(ctx))
    reportError(ctx, "Expression nested too deeply", SevFatal, nodePosition(e));
  switch (e->kind) {
    case TKexprbin: {
      ExprNode *x = static_cast<ExprNode *>(e);
      int right = prepare(ctx, x->right);
      int left = prepare(ctx, x->left);
      if (right >= 1) x->left = wrap(ctx, x->left, right);
      return left > right ? left : right;
    }
    case TKexprun:
      return prepare(ctx, static_cast<ExprNode *>(e)->right);
    case TKassignexpr: {
      ExprNode *x = static_cast<ExprNode *>(e);
      prepare(ctx, x->right);
      int target = prepare(ctx, x->left);
      if (target >= 1) x->right = wrap(ctx, x->right, target);
      return 2;
    }
    case TKindex: {
      ExprNode *x = static_cast<ExprNode *>(e);
      int index = prepare(ctx, x->right);
      int base = prepare(ctx, x->left);
      if (base >= 1) x->right = wrap(ctx, x->right, base);
      return base > index ? base : index;
    }
    case TKcopy:
      // Already prepared in an earlier round: its operand's level stands.
      return prepare(ctx, static_cast<ExprNode *>(e)->right);
    case TKselect:
      return prepare(ctx, static_cast<SelectNode *>(e)->base);
    case TKcall: {
      CallNode *c = static_cast<CallNode *>(e);
      int m = 0, count = 0;
      for (Node *a = c->arguments; a; a = a->next) {
        ArgNode *arg = static_cast<ArgNode *>(a);
        count++;
        if (!arg->value) continue;
        int level = arg->level;
        if (level > m) m = level;
      }
      if (!c->builtin) return m > 1 ? m : 1;
      if (count >= 2 && m >= 1) {
        for (Node *a = c->arguments; a; a = a->next) {
          ArgNode *arg = static_cast<ArgNode *>(a);
          if (arg->value) arg->value = wrap(ctx, arg->value, m);
        }
      }
      return m;
    }
    case TKName:
    case TKconst:
    case TKdbfname: case TKdbfnamehtml: case TKdbfnametext: case TKdbfnameurl:
    case TKdbfnameinput: case TKdbfdbhtml: case TKplombfname:
    case TKffname: case TKffnamequoted: case TKffhstv:
    case TKfield: case TKfname:
      return 0;
    default:
      assert(!"prepareExpression: not an expression");
      return 0;
  }
}

}  // namespace

Node *prepareExpression(RequestContext *ctx, Node *expression) {
  if (!expression) return nullptr;
  // A lone name or constant, the most frequent expression, needs no walk.
  if (expression->kind == TKName || expression->kind == TKconst) return expression;
  prepare(ctx, expression);
  return expression;
}

Node *prepareArgument(RequestContext *ctx, Node *argument) {
  ArgNode *arg = static_cast<ArgNode *>(argument);
  arg->level = 0;
  Node *e = arg->value;
  if (e && e->kind != TKName && e->kind != TKconst)
    arg->level = static_cast<uint8_t>(prepare(ctx, e));
  return argument;
}
