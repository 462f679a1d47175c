// The translator: statement lists and expressions into instruction arrays.
#include <cassert>
#include <cstring>

#include "frontend/tree.h"
#include "interpreter/code.h"
#include "interpreter/divisor.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "base/context.h"
#include "base/memory.h"
#include "runtime/variables.h"

namespace {

// No instruction is ever at this index: the end of a chain of jumps whose
// target is not known yet.
constexpr uint32_t kNoTarget = 0xffffffffu;

// A loop being translated: the jumps of the <break> and return results
// inside it, chained through their targets until the loop's end is known.
struct LoopScope {
  WhileNode *loop;
  uint32_t breaks;   // chain of jumps to the loop's break block
  uint32_t returns;  // chain of jumps to the loop's return block
  LoopScope *outer;
};

struct Builder {
  RequestContext *ctx;
  CodeInstr *code;
  uint32_t length, capacity;
  int32_t depth, maxDepth;
  LoopScope *loop;   // innermost loop, or null
  uint32_t exits;    // chain of jumps to the final CoExit
};

// Appends an instruction for `node` that changes the stack depth by `push`.
CodeInstr *emit(Builder *b, CodeOp op, Node *node, int push) {
  if (b->length == b->capacity) {
    uint32_t grown = b->capacity ? b->capacity * 2 : 16;
    b->code = static_cast<CodeInstr *>(reallocMemory(b->ctx, b->code, grown * sizeof(CodeInstr)));
    b->capacity = grown;
  }
  CodeInstr *in = &b->code[b->length++];
  memset(in, 0, sizeof *in);
  in->op = op;
  in->node = node;
  in->at = node;
  in->target = kNoTarget;
  b->depth += push;
  assert(b->depth >= 0);
  if (b->depth > b->maxDepth) b->maxDepth = b->depth;
  return in;
}

uint32_t here(const Builder *b) { return b->length; }

// Adds the jump `at` (its target field) to a chain.
void chain(Builder *b, uint32_t *head, uint32_t at, uint32_t CodeInstr::*field) {
  b->code[at].*field = *head;
  *head = at;
}

// Points every jump of a chain at `to`. A jump may be in the chain through
// either of its two fields.
void patch(Builder *b, uint32_t head, uint32_t to) {
  while (head != kNoTarget) {
    CodeInstr *in = &b->code[head];
    uint32_t next = in->target;
    in->target = to;
    head = next;
  }
}

bool isPlainLocal(const Node *e) {
  return e->kind == TKName && static_cast<const NameNode *>(e)->name > predefined.serverLast;
}

// A constant that is its own value (emptytuple makes a new tuple every time).
bool isValueConst(const Node *e) {
  return e->kind == TKconst && static_cast<const ConstNode *>(e)->value.type != TTuple;
}

void value(Builder *b, Node *e);
void cell(Builder *b, Node *e);

// The store of `target = value` once the value is on the stack.
void store(Builder *b, ExprNode *x, bool drop) {
  if (isPlainLocal(x->left)) {
    CodeInstr *last = &b->code[here(b) - 1];
    Identifier name = static_cast<NameNode *>(x->left)->name;
    // <let name = name op k> for an Integer operator: one instruction.
    int arithmetic = kIntegerOperators - kIntegerComparisons;
    if (drop && last->op >= CoAddL && last->op < CoAddL + arithmetic && last->name == name) {
      last->op = static_cast<uint8_t>(CoAddLet + (last->op - CoAddL));
      last->at = x->left;
      b->depth--;
      return;
    }
    // <let name = expression op k> and <let name = expression op expression>.
    if (drop && ((last->op >= CoAddK && last->op < CoAddK + arithmetic) ||
                 (last->op >= CoAdd && last->op < CoAdd + arithmetic))) {
      bool k = last->op >= CoAddK;
      last->op = static_cast<uint8_t>(k ? CoAddKLet + (last->op - CoAddK) : CoAddSLet + (last->op - CoAdd));
      last->name = name;
      last->hint = 0;
      last->at = x->left;
      b->depth--;
      return;
    }
    CodeInstr *in = emit(b, drop ? CoLetLocal : CoAssignLocal, x->left, drop ? -1 : 0);
    in->name = name;
    return;
  }
  cell(b, x->left);
  CodeInstr *in = emit(b, CoStore, x, drop ? -2 : -1);
  in->drop = drop;
}

bool isIntegerConst(const Node *e);

// Whether evaluating e can only read: constants, plain locals and
// operators on them, no deeper than a few levels. Such an operand cannot
// change or remove a local.
bool onlyReads(const Node *e, int depth) {
  if (depth > 8) return false;
  switch (e->kind) {
    case TKconst: return isValueConst(e);
    case TKName: return isPlainLocal(e);
    case TKexprbin: {
      const ExprNode *x = static_cast<const ExprNode *>(e);
      return onlyReads(x->left, depth + 1) && onlyReads(x->right, depth + 1);
    }
    case TKexprun: return onlyReads(static_cast<const ExprNode *>(e)->right, depth + 1);
  }
  return false;
}

// <let name = name + a + b ...> where the operands only read: the pieces
// appended to the local's own text in place, and the ordinary translation
// behind it for a local that holds none. False, with nothing emitted, for
// any other assignment.
bool appendForm(Builder *b, ExprNode *x) {
  constexpr int kMostPieces = 16;
  if (!isPlainLocal(x->left)) return false;
  Identifier name = static_cast<NameNode *>(x->left)->name;
  ExprNode *pieces[kMostPieces];
  int count = 0;
  Node *e = x->right;
  for (; e->kind == TKexprbin && static_cast<ExprNode *>(e)->op == OpPlus && count < kMostPieces;
       e = static_cast<ExprNode *>(e)->left) {
    pieces[count] = static_cast<ExprNode *>(e);
    if (!onlyReads(pieces[count]->right, 0)) return false;
    count++;
  }
  if (count == 0 || !isPlainLocal(e) || static_cast<NameNode *>(e)->name != name) return false;
  // `i = i + 1` is a counter far more often than a text: it keeps its one
  // Integer instruction.
  bool counter = true;
  for (int i = 0; i < count; i++) counter = counter && isIntegerConst(pieces[i]->right);
  if (counter) return false;
  uint32_t open = here(b);
  emit(b, CoAppendOpen, x->left, 1)->name = name;
  for (int i = count; i-- > 0;) {
    value(b, pieces[i]->right);
    emit(b, CoAppendPiece, pieces[i], -1)->name = name;
  }
  emit(b, CoAppendClose, x->left, -1)->name = name;
  uint32_t jump = here(b);
  emit(b, CoJump, x, 0);
  b->code[open].target = here(b);
  value(b, x->right);
  store(b, x, true);
  b->code[jump].target = here(b);
  return true;
}

// `target = value`: the value first, then the target's cell. A chain
// `a = b = ... = value` is taken in a loop, innermost store first, so that
// its length costs no native stack.
void assignment(Builder *b, ExprNode *x, bool drop) {
  if (x->right->kind != TKassignexpr) {
    if (drop && appendForm(b, x)) return;
    value(b, x->right);
    store(b, x, drop);
    return;
  }
  uint32_t count = 0, room = 16;
  ExprNode **chain = allocArray<ExprNode *>(b->ctx, room);
  for (ExprNode *e = x; e->kind == TKassignexpr; e = static_cast<ExprNode *>(e->right)) {
    if (count == room) {
      room *= 2;
      chain = static_cast<ExprNode **>(reallocMemory(b->ctx, chain, room * sizeof *chain));
    }
    chain[count++] = e;
  }
  value(b, chain[count - 1]->right);
  for (uint32_t i = count; i-- > 0;) store(b, chain[i], i == 0 && drop);
  freeMemory(b->ctx, chain);
}

// The place of an operator among those with Integer instructions, or -1.
int integerOperator(uint32_t op) {
  int i = 0;
#define TNX_CODE_FORM(name, code) \
  if (op == code) return i;      \
  i++;
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  return -1;
}

bool isIntegerConst(const Node *e) {
  return e->kind == TKconst && static_cast<const ConstNode *>(e)->value.type == TInteger;
}

// The Integer constant right operand of an Integer instruction, kept in it:
// a branch has its target in use, so it keeps the constant in branchK.
void integerConstant(CodeInstr *in, const ExprNode *x, bool branch) {
  int32_t k = static_cast<const ConstNode *>(x->right)->value.integer;
  if (branch) {
    in->branchK = k;
    return;
  }
  in->target = static_cast<uint32_t>(k);
}

// Whether an Integer form with the constant right operand `right` can take
// the operator: a division needs a divisor with a multiplier, and leaves
// 0, 1 and -1 to the general instructions, which keep their rules.
bool constantForm(uint32_t op, const Node *right) {
  if (!isIntegerConst(right)) return false;
  if (op != OpDivide && op != OpModulo) return true;
  return hasMultiplier(static_cast<const ConstNode *>(right)->value.integer);
}

// Whether the expression translates to one L form: an Integer operator on
// a plain local and an Integer constant it takes (binaryForm).
bool isLocalForm(const Node *e) {
  if (e->kind != TKexprbin) return false;
  const ExprNode *x = static_cast<const ExprNode *>(e);
  return integerOperator(x->op) >= 0 && isPlainLocal(x->left) && constantForm(x->op, x->right);
}

// An operator with a constant right operand or a plain local left one gets
// the forms that take them from the instruction; the Integer operators get
// instructions of their own, and Integer comparisons deciding a condition
// (`branch`) the B forms.
CodeInstr *binaryForm(Builder *b, ExprNode *x, bool branch) {
  int index = integerOperator(x->op);
  int first = kIntegerOperators - kIntegerComparisons;
  assert(!branch || index >= first);
  if (index >= 0 && isPlainLocal(x->left) && isPlainLocal(x->right)) {
    // Two locals: one instruction reads both, in order.
    int op = branch ? CoLtBLL + index - first : CoAddLL + index;
    CodeInstr *in = emit(b, static_cast<CodeOp>(op), x, branch ? 0 : 1);
    in->name = static_cast<NameNode *>(x->left)->name;
    in->second.name = static_cast<NameNode *>(x->right)->name;
    in->second.hint = 0;
    if (branch && b->depth + 1 > b->maxDepth) b->maxDepth = b->depth + 1;
    return in;
  }
  int arithmetic = kIntegerOperators - kIntegerComparisons;
  if (index >= 0 && index < arithmetic && isPlainLocal(x->left) && isLocalForm(x->right) &&
      integerOperator(static_cast<ExprNode *>(x->right)->op) < arithmetic) {
    // Arithmetic on a local and arithmetic on a local and a constant.
    ExprNode *inner = static_cast<ExprNode *>(x->right);
    int op = CoAddAddLLK + index * arithmetic + integerOperator(inner->op);
    CodeInstr *in = emit(b, static_cast<CodeOp>(op), x, 1);
    in->name = static_cast<NameNode *>(x->left)->name;
    in->second.name = static_cast<NameNode *>(inner->left)->name;
    in->second.hint = 0;
    in->target = static_cast<uint32_t>(static_cast<const ConstNode *>(inner->right)->value.integer);
    return in;
  }
  if (index >= 0 && !branch && isPlainLocal(x->left) && isLocalForm(x->right)) {
    // A local and an L form: the L form first, its value then taken with
    // the local's (which the L form cannot change).
    uint32_t right = here(b);
    value(b, x->right);
    assert(here(b) == right + 1 && b->code[right].op >= CoAddL && b->code[right].op < CoAddL + kIntegerOperators);
    b->code[right].drop = 1;
    CodeInstr *in = emit(b, static_cast<CodeOp>(CoAddLS + index), x, 0);
    in->name = static_cast<NameNode *>(x->left)->name;
    return in;
  }
  if (isValueConst(x->right)) {
    bool integer = index >= 0 && constantForm(x->op, x->right);
    if (isPlainLocal(x->left) && (integer || !branch)) {
      int op = !integer ? CoLocalK : branch ? CoLtBL + index - first : CoAddL + index;
      CodeInstr *in = emit(b, static_cast<CodeOp>(op), x, branch ? 0 : 1);
      in->name = static_cast<NameNode *>(x->left)->name;
      if (integer) integerConstant(in, x, branch);
      // The B form computes its comparison in the place above the stack.
      if (branch && b->depth + 1 > b->maxDepth) b->maxDepth = b->depth + 1;
      return in;
    }
    if (integer && branch && isLocalForm(x->left) && integerOperator(static_cast<ExprNode *>(x->left)->op) < first) {
      // An arithmetic L form compared with k: one instruction.
      ExprNode *arithmetic = static_cast<ExprNode *>(x->left);
      int op = CoAddLtBL + integerOperator(arithmetic->op) * kIntegerComparisons + index - first;
      CodeInstr *in = emit(b, static_cast<CodeOp>(op), x, 0);
      in->name = static_cast<NameNode *>(arithmetic->left)->name;
      in->fused.k = static_cast<const ConstNode *>(x->right)->value.integer;
      in->fused.operand = static_cast<uint32_t>(static_cast<const ConstNode *>(arithmetic->right)->value.integer);
      if (b->depth + 1 > b->maxDepth) b->maxDepth = b->depth + 1;
      return in;
    }
    if (integer || !branch) {
      value(b, x->left);
      int op = !integer ? CoBinaryK : branch ? CoLtBK + index - first : CoAddK + index;
      CodeInstr *in = emit(b, static_cast<CodeOp>(op), x, branch ? -1 : 0);
      if (integer) integerConstant(in, x, branch);
      return in;
    }
  }
  value(b, x->left);
  value(b, x->right);
  if (branch) return emit(b, static_cast<CodeOp>(CoLtB + index - first), x, -2);
  return emit(b, index >= 0 ? static_cast<CodeOp>(CoAdd + index) : CoBinary, x, -1);
}

void binary(Builder *b, ExprNode *x) { binaryForm(b, x, false); }

// A call of a function made with <def. When every argument is positional,
// the arguments run here, in the caller's code, and their values move to
// the parameters; the definition current when the call runs decides whether
// they can (CoCallBegin), and CoCall, which evaluates them one by one as it
// binds them, takes every other call.
void userCall(Builder *b, CallNode *n) {
  uint32_t count = 0, lastChanging = 0;  // the last argument that may change variables, from 1
  for (Node *a = n->arguments; a; a = a->next) {
    ArgNode *arg = static_cast<ArgNode *>(a);
    if (arg->name || !arg->value) {
      emit(b, CoCall, n, 1);
      return;
    }
    count++;
    if (!onlyReads(arg->value, 0)) lastChanging = count;
  }
  uint32_t begin = here(b);
  CodeInstr *in = emit(b, CoCallBegin, n, 1);
  in->name = n->name;
  in->hint = count;
  in->callee = nullptr;
  uint32_t i = 0;
  for (Node *a = n->arguments; a; a = a->next) {
    Node *e = static_cast<ArgNode *>(a)->value;
    value(b, e);
    // A value that is a view of a variable is copied at once when a later
    // argument could change the variable, as binding it did.
    bool owned = isValueConst(e) || (e->kind == TKcall && !static_cast<CallNode *>(e)->builtin);
    if (++i < lastChanging && !owned) emit(b, CoOwn, e, 0);
  }
  uint32_t bound = here(b);
  in = emit(b, CoCallBound, n, -static_cast<int>(count));
  in->hint = count;
  in->body = nullptr;
  // The general way starts where the call started.
  b->code[begin].target = here(b);
  b->depth--;
  emit(b, CoCall, n, 1);
  b->code[bound].target = here(b);
}

void call(Builder *b, CallNode *n) {
  if (!n->builtin) {
    userCall(b, n);
    return;
  }
  // The argument list as the handlers take it, made once.
  uint32_t count = 0;
  for (Node *a = n->arguments; a; a = a->next) count++;
  Node **args = count ? allocArray<Node *>(b->ctx, count) : nullptr;
  uint32_t i = 0;
  for (Node *a = n->arguments; a; a = a->next) args[i++] = static_cast<ArgNode *>(a)->value;
  CodeInstr *in = emit(b, CoBuiltin, n, 1);
  in->arguments = args;
  in->hint = count;
}

// Appends the code that leaves the expression's value on the stack.
void value(Builder *b, Node *e) {
  checkStackAt(b->ctx, kExpressionTooDeep, e);
  switch (e->kind) {
    case TKconst:
      if (!isValueConst(e)) {
        emit(b, CoEmptyTuple, e, 1);
        return;
      }
      emit(b, CoConst, e, 1);
      return;
    case TKName:
      emit(b, isPlainLocal(e) ? CoLocal : CoName, e, 1)->name = static_cast<NameNode *>(e)->name;
      return;
    case TKexprbin:
      binary(b, static_cast<ExprNode *>(e));
      return;
    case TKexprun:
      value(b, static_cast<ExprNode *>(e)->right);
      emit(b, CoUnary, e, 0);
      return;
    case TKassignexpr:
      assignment(b, static_cast<ExprNode *>(e), false);
      return;
    case TKselect:
      cell(b, static_cast<SelectNode *>(e)->base);
      emit(b, CoSelect, e, 0)->name = static_cast<SelectNode *>(e)->field;
      return;
    case TKindex:
      // The index is evaluated before the base.
      value(b, static_cast<ExprNode *>(e)->right);
      value(b, static_cast<ExprNode *>(e)->left);
      emit(b, CoIndex, e, -1);
      return;
    case TKcall:
      call(b, static_cast<CallNode *>(e));
      return;
    case TKcopy:
      value(b, static_cast<ExprNode *>(e)->right);
      emit(b, CoCopy, e, 0);
      return;
  }
  internalError(b->ctx, "eval: Internal error: not a valid expression tag'", e->kind);
}

// Appends the code that leaves the expression's cell on the stack.
void cell(Builder *b, Node *e) {
  checkStackAt(b->ctx, kExpressionTooDeep, e);
  switch (e->kind) {
    case TKName:
      emit(b, CoCellName, e, 1)->name = static_cast<NameNode *>(e)->name;
      return;
    case TKselect:
      cell(b, static_cast<SelectNode *>(e)->base);
      emit(b, CoCellSelect, e, 0)->name = static_cast<SelectNode *>(e)->field;
      return;
    case TKindex:
      value(b, static_cast<ExprNode *>(e)->right);
      cell(b, static_cast<ExprNode *>(e)->left);
      emit(b, CoCellIndex, e, -1);
      return;
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKcall:
    case TKconst:
      emit(b, CoNotAssignable, e, 1);
      return;
  }
  emit(b, CoBadCell, e, 1);
}

// Appends a condition and the test that goes on at the next instruction
// when it holds; returns the test, whose target the caller sets.
uint32_t condition(Builder *b, Node *e) {
  if (e->kind == TKexprbin &&
      integerOperator(static_cast<ExprNode *>(e)->op) >= kIntegerOperators - kIntegerComparisons) {
    checkStackAt(b->ctx, kExpressionTooDeep, e);
    binaryForm(b, static_cast<ExprNode *>(e), true);
    return here(b) - 1;
  }
  value(b, e);
  emit(b, CoTest, e, -1);
  return here(b) - 1;
}

void list(Builder *b, Node *statements, CodeOp end = CoListEnd);

// Turns the B form `in` into the one that holds exactly when it does not,
// for Integers: < and >= turn into each other, == and != too, and
// `x <= k` into `x >= k + 1` for a constant k below the largest Integer.
// False, and `in` as it was, for any other instruction.
bool turnBranch(CodeInstr *in) {
  static const int turned[kIntegerComparisons] = {2, -1, 0, 4, 3};  // Lt Le Ge Eq Ne
  static const int forms[] = {CoLtB, CoLtBK, CoLtBL, CoLtBLL, CoAddLtBL, CoSubLtBL, CoMulLtBL, CoDivLtBL, CoModLtBL};
  const int ge = 2;
  for (int base : forms) {
    if (in->op < base || in->op >= base + kIntegerComparisons) continue;
    int t = turned[in->op - base];
    if (t >= 0) {
      in->op = static_cast<uint8_t>(base + t);
      return true;
    }
    assert(in->op == base + 1);  // <=
    if (base == CoLtB || base == CoLtBLL || in->branchK == INT32_MAX) return false;
    in->op = static_cast<uint8_t>(base + ge);
    in->branchK++;
    return true;
  }
  return false;
}

// A jump that leaves the loops around it with a <break> (to the innermost
// loop's break block, or out of the list) or a return result (through every
// loop's return block).
void unwindJump(Builder *b, CodeOp op, Node *node, bool isBreak) {
  uint32_t at = here(b);
  emit(b, op, node, op == CoReturnValue ? -1 : 0);
  uint32_t *head = !b->loop ? &b->exits : isBreak ? &b->loop->breaks : &b->loop->returns;
  chain(b, head, at, &CodeInstr::target);
}

// A statement of another module: its result may leave loops like a <break>
// or a <return>. The two unwind targets are chained through a jump each.
void otherStatement(Builder *b, Node *s) {
  uint32_t at = here(b);
  emit(b, CoStatement, s, 0);
  // Placeholders until the loop around it (resolveUnwinds) or the list
  // (listCode) knows where its blocks are.
  if (!b->loop) {
    b->code[at].target = b->code[at].hint = kNoTarget - 1;  // the exit
    return;
  }
  b->code[at].target = kNoTarget - 2;  // this loop's break block
  b->code[at].hint = kNoTarget - 3;    // this loop's return block
}

void whileLoop(Builder *b, WhileNode *n);

void ifBool(Builder *b, IfBoolNode *n) {
  uint32_t test = condition(b, n->condition);
  list(b, n->thenPart);
  uint32_t jump = here(b);
  emit(b, CoJump, n, 0);
  b->code[test].target = here(b);
  list(b, n->elsePart);
  b->code[jump].target = here(b);
}

void ifEmpty(Builder *b, IfEmptyNode *n) {
  uint32_t test = here(b);
  emit(b, CoIfEmpty, n, 0);
  list(b, n->thenPart);
  uint32_t jump = here(b);
  emit(b, CoJump, n, 0);
  b->code[test].target = here(b);
  list(b, n->elsePart);
  b->code[jump].target = here(b);
}

void statement(Builder *b, Node *s) {
  switch (s->kind) {
    case TKtext:
      emit(b, CoText, s, 0);
      return;
    case TKlet: {
      Node *e = static_cast<ExprStmtNode *>(s)->expression;
      if (e->kind == TKassignexpr) {
        checkStackAt(b->ctx, kExpressionTooDeep, e);
        assignment(b, static_cast<ExprNode *>(e), true);
        return;
      }
      value(b, e);
      emit(b, CoDrop, e, -1);
      return;
    }
    case TKifbool:
      ifBool(b, static_cast<IfBoolNode *>(s));
      return;
    case TKwhile:
      whileLoop(b, static_cast<WhileNode *>(s));
      return;
    case TKifempty:
      ifEmpty(b, static_cast<IfEmptyNode *>(s));
      return;
    case TKbreak:
      unwindJump(b, CoBreak, s, true);
      return;
    case TKreturn: {
      Node *e = static_cast<ExprStmtNode *>(s)->expression;
      if (!e) {
        unwindJump(b, CoReturn, s, false);
        return;
      }
      emit(b, CoAt, s, 0);
      value(b, e);
      unwindJump(b, CoReturnValue, s, false);
      return;
    }
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKcall:
    case TKindex:
    case TKName:
    case TKconst:
    case TKselect:
      if (isPlainLocal(s)) {
        // The value is read into the place above the stack.
        emit(b, CoOutputLocal, s, 0)->name = static_cast<NameNode *>(s)->name;
        if (b->depth + 1 > b->maxDepth) b->maxDepth = b->depth + 1;
        return;
      }
      value(b, s);
      emit(b, CoOutput, s, -1);
      return;
  }
  otherStatement(b, s);
}

// The statements, then the end of the list (the current position none):
// `end` is CoListEnd, or CoLoopEnd for a loop's body.
void list(Builder *b, Node *statements, CodeOp end) {
  if (statements) checkStackAt(b->ctx, kTagsTooDeep, statements);
  for (Node *s = statements; s; s = s->next) statement(b, s);
  emit(b, end, statements, 0);
}

// Points the statements of other modules in [from, to) that unwind to the
// placeholder `mark` at `to`.
void resolveUnwinds(Builder *b, uint32_t from, uint32_t to, uint32_t mark, uint32_t target) {
  for (uint32_t i = from; i < to; i++) {
    CodeInstr *in = &b->code[i];
    if (in->op != CoStatement) continue;
    if (in->target == mark) in->target = target;
    if (in->hint == mark) in->hint = target;
  }
}

// A <while>: the condition, the body and a jump back. A <break> or a
// return result ends the loop only after the condition has been evaluated
// (and checked) once more, so each has a block of its own after the loop
// that does that.
//
// A loop whose condition is an Integer comparison with a turned form
// (turnBranch) evaluates it once more after the body instead of going back
// to it: the comparison there goes back into the body while the condition
// holds, so that each round is one jump shorter.
void whileLoop(Builder *b, WhileNode *n) {
  LoopScope scope{n, kNoTarget, kNoTarget, b->loop};
  uint32_t start = here(b);
  uint32_t test = condition(b, n->condition);
  CodeInstr probe = b->code[test];
  bool turn = turnBranch(&probe);
  b->loop = &scope;
  uint32_t bodyStart = here(b);
  list(b, n->body, turn ? CoListEnd : CoLoopEnd);
  uint32_t bodyEnd = here(b);
  b->loop = scope.outer;
  uint32_t leave = kNoTarget;
  if (turn) {
    uint32_t again = condition(b, n->condition);
    CodeInstr *in = &b->code[again];
    turnBranch(in);
    in->drop = 1;
    in->target = bodyStart;
    leave = here(b);
    emit(b, CoJump, n, 0);
  } else {
    b->code[bodyEnd - 1].target = start;
  }

  uint32_t breakBlock = here(b);
  value(b, n->condition);
  emit(b, CoCheck, n->condition, -1);
  emit(b, CoUnwind, n, 0);
  uint32_t breakJump = here(b);
  emit(b, CoJump, n, 0);

  uint32_t returnBlock = here(b);
  value(b, n->condition);
  emit(b, CoCheck, n->condition, -1);
  // On through the loops around this one, or out of the list.
  unwindJump(b, CoJump, n, false);

  patch(b, scope.breaks, breakBlock);
  patch(b, scope.returns, returnBlock);
  resolveUnwinds(b, bodyStart, bodyEnd, kNoTarget - 2, breakBlock);
  resolveUnwinds(b, bodyStart, bodyEnd, kNoTarget - 3, returnBlock);
  uint32_t exit = here(b);
  b->code[test].target = exit;
  b->code[breakJump].target = exit;
  if (leave != kNoTarget) b->code[leave].target = exit;
}

// ---- stores of the current position that nothing reads
//
// The current position is read only by code that runs other code or hands
// control elsewhere: calls (their frame's end looks at it), built-in
// functions' errors (after their own store), statements of other modules
// and the end of the unit. A store that every path follows with another
// store before any such read can go: CoAt and CoListEnd are dropped from
// the list, CoLoopEnd becomes a plain jump and the assignments keep their
// value but set no position (`drop`).

enum PositionUse { PosNeutral, PosStore, PosRead };

bool isLetForm(uint8_t op) {
  int arithmetic = kIntegerOperators - kIntegerComparisons;
  return op >= CoAddLet && op < CoAddLet + arithmetic;
}

bool isStoreLet(uint8_t op) {
  int arithmetic = kIntegerOperators - kIntegerComparisons;
  return (op >= CoAddKLet && op < CoAddKLet + arithmetic) || (op >= CoAddSLet && op < CoAddSLet + arithmetic);
}

// The Let and KLet forms that set no position (`drop`).
bool isDroppedLet(uint8_t op) {
  int arithmetic = kIntegerOperators - kIntegerComparisons;
  return (op >= CoAddLetD && op < CoAddLetD + arithmetic) || (op >= CoAddKLetD && op < CoAddKLetD + arithmetic);
}

// The Let D forms that also decide the BL or BLL form after them, whose
// arithmetic is / or %.
bool isLetBranchDivision(uint8_t op) {
  return (op >= CoDivLetLt && op < CoDivLetLt + 2 * kIntegerComparisons) ||
         (op >= CoDivLetLtLL && op < CoDivLetLtLL + 2 * kIntegerComparisons);
}

PositionUse positionUse(const CodeInstr *in) {
  switch (in->op) {
    case CoAt:
    case CoListEnd:
    case CoLoopEnd:
    case CoReturn:
    case CoAssignLocal:
    case CoCellName:
    case CoCellSelect:
    case CoCellIndex:
    case CoBuiltin:  // stores the call's position before its handler runs
      return PosStore;
    case CoLetLocal:
    case CoAppendClose:
      return in->drop ? PosNeutral : PosStore;
    case CoCall:
    case CoCallBound:
    case CoStatement:
    case CoReturnValueExit:
    case CoReturnAtExit:
    case CoExit:
    case CoEnd:
    case CoIfEmpty:
    case CoName:
    case CoNotAssignable:
    case CoBadCell:
      return PosRead;
  }
  if (isLetForm(in->op) || isStoreLet(in->op) || isDroppedLet(in->op)) return in->drop ? PosNeutral : PosStore;
  return PosNeutral;
}

// The comparisons with k of an arithmetic L form.
bool isFusedBranch(uint8_t op) {
  return op >= CoAddLtBL && op < CoAddLtBL + kIntegerComparisons * (kIntegerOperators - kIntegerComparisons);
}

// Those of them whose arithmetic is / or %.
bool isFusedDivision(uint8_t op) { return op >= CoDivLtBL && op < CoDivLtBL + 2 * kIntegerComparisons; }

bool isBranch(uint8_t op) {
  return (op >= CoLtB && op < CoLtB + kIntegerComparisons) || (op >= CoLtBK && op < CoLtBK + kIntegerComparisons) ||
         (op >= CoLtBL && op < CoLtBL + kIntegerComparisons) || (op >= CoLtBLL && op < CoLtBLL + kIntegerComparisons) ||
         isFusedBranch(op);
}

// Whether the instruction's `target` (and CoStatement's `hint`) is the index
// of an instruction it may go on with.
bool jumps(uint8_t op) {
  switch (op) {
    case CoJump:
    case CoLoopEnd:
    case CoBreak:
    case CoReturn:
    case CoReturnValue:
    case CoCallBound:
    case CoTest:
    case CoIfEmpty:
    case CoAppendOpen:
    case CoCallBegin:
    case CoStatement:
      return true;
  }
  return isBranch(op);
}

// Whether the instruction may go on with the one after it.
bool fallsThrough(uint8_t op) {
  switch (op) {
    case CoJump:
    case CoLoopEnd:
    case CoBreak:
    case CoReturn:
    case CoReturnValue:
    case CoCallBound:
    case CoReturnValueExit:
    case CoReturnAtExit:
    case CoExit:
    case CoEnd:
    case CoNotAssignable:
    case CoBadCell:
      return false;
  }
  return true;
}

// The instructions that can follow `i`, into next[]; returns their count.
int successors(const CodeInstr *code, uint32_t i, uint32_t *next) {
  const CodeInstr *in = &code[i];
  int count = 0;
  if (fallsThrough(in->op)) next[count++] = i + 1;
  if (jumps(in->op)) {
    next[count++] = in->target;
    if (in->op == CoStatement) next[count++] = in->hint;
  }
  return count;
}

// Whether the CoAt at `at` can be left to the <return expression> it
// starts: the value's code neither reads nor sets the position and cannot
// be entered from elsewhere, and the return ends the run. The CoReturnValue
// is marked (`drop`) to set the position itself.
bool returnSetsPosition(CodeInstr *code, uint32_t at, uint32_t n) {
  uint32_t j = at + 1;
  while (j < n && positionUse(&code[j]) == PosNeutral && !jumps(code[j].op) && fallsThrough(code[j].op)) j++;
  if (j == n || code[j].op != CoReturnValue || code[j].node != code[at].node) return false;
  if (code[code[j].target].op != CoExit) return false;
  code[j].drop = 1;
  return true;
}

// A Let D form directly followed by a BL form, or a BLL form, on the same
// local as its left operand (a loop's counter stepped, then tested) becomes
// the form that does both. The B form stays where it is: the jumps to it,
// and the fused form's general way, run it as before.
void fuseLetBranches(Builder *b) {
  int arithmetic = kIntegerOperators - kIntegerComparisons;
  for (uint32_t i = 0; i + 1 < b->length; i++) {
    CodeInstr *in = &b->code[i];
    const CodeInstr *next = in + 1;
    if (in->op < CoAddLetD || in->op >= CoAddLetD + arithmetic || next->name != in->name) continue;
    int form = (in->op - CoAddLetD) * kIntegerComparisons;
    if (next->op >= CoLtBL && next->op < CoLtBL + kIntegerComparisons)
      in->op = static_cast<uint8_t>(CoAddLetLt + form + (next->op - CoLtBL));
    else if (next->op >= CoLtBLL && next->op < CoLtBLL + kIntegerComparisons)
      in->op = static_cast<uint8_t>(CoAddLetLtLL + form + (next->op - CoLtBLL));
  }
}

// Drops the position stores of the list's code that nothing reads.
void dropDeadPositions(Builder *b) {
  uint32_t n = b->length;
  CodeInstr *code = b->code;
  // live[i]: the position current when instruction i starts may be read.
  bool *live = allocArray<bool>(b->ctx, n);
  for (uint32_t i = 0; i < n; i++) live[i] = false;
  // Liveness only grows; a pass from the end settles most lists at once.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = n; i-- > 0;) {
      PositionUse use = positionUse(&code[i]);
      bool l = use == PosRead;
      if (use == PosNeutral) {
        uint32_t next[3];
        int count = successors(code, i, next);
        for (int k = 0; k < count && !l; k++) l = next[k] < n && live[next[k]];
      }
      if (l && !live[i]) {
        live[i] = true;
        changed = true;
      }
    }
  }
  // The stores whose value no successor reads; CoAt and CoListEnd go.
  uint32_t *index = allocArray<uint32_t>(b->ctx, n + 1);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; i++) {
    index[i] = kept;
    CodeInstr *in = &code[i];
    bool dead = false;
    if (positionUse(in) == PosStore) {
      uint32_t next[3];
      int count = successors(code, i, next);
      dead = true;
      for (int k = 0; k < count && dead; k++) dead = !(next[k] < n && live[next[k]]);
    }
    if (!dead && in->op == CoAt && returnSetsPosition(code, i, n)) continue;  // not kept
    if (!dead) {
      kept++;
      continue;
    }
    switch (in->op) {
      case CoAt:
      case CoListEnd:
        continue;  // not kept: jumps to it go to the next kept instruction
      case CoLoopEnd:
        in->op = CoJump;
        break;
      case CoLetLocal:
      case CoAppendClose:
        in->drop = 1;
        break;
      default:
        if (isLetForm(in->op) || isStoreLet(in->op)) in->drop = 1;
        // The Let and KLet forms have forms of their own without the store.
        if (isLetForm(in->op)) in->op = static_cast<uint8_t>(CoAddLetD + (in->op - CoAddLet));
        if (in->op >= CoAddKLet && in->op < CoAddKLet + (kIntegerOperators - kIntegerComparisons))
          in->op = static_cast<uint8_t>(CoAddKLetD + (in->op - CoAddKLet));
    }
    kept++;
  }
  index[n] = kept;
  if (kept < n) {
    uint32_t to = 0;
    for (uint32_t i = 0; i < n; i++) {
      if (index[i + 1] == index[i]) continue;  // dropped
      CodeInstr in = code[i];
      if (jumps(in.op)) {
        in.target = index[in.target];
        if (in.op == CoStatement) in.hint = index[in.hint];
      }
      code[to++] = in;
    }
    b->length = kept;
  }
  freeMemory(b->ctx, index);
  freeMemory(b->ctx, live);
}

// A jump field as the finished code keeps it: the distance in bytes from
// the instruction `from` to the instruction `to`.
uint32_t jumpDistance(uint32_t from, uint32_t to) {
  int64_t bytes = (static_cast<int64_t>(to) - static_cast<int64_t>(from)) * static_cast<int64_t>(sizeof(CodeInstr));
  return static_cast<uint32_t>(static_cast<int32_t>(bytes));
}

// Whether the instruction is a division or remainder by its Integer
// constant, which the finished unit keeps as an IntegerDivisor.
bool dividesByConstant(uint8_t op) {
  constexpr int arithmetic = kIntegerOperators - kIntegerComparisons;
  if (op >= CoAddAddLLK && op < CoAddAddLLK + arithmetic * arithmetic) {
    int inner = (op - CoAddAddLLK) % arithmetic;
    return inner == integerOperator(OpDivide) || inner == integerOperator(OpModulo);
  }
  return op == CoDivK || op == CoModK || op == CoDivL || op == CoModL || op == CoDivLet || op == CoModLet ||
         op == CoDivKLet || op == CoModKLet || op == CoDivLetD || op == CoModLetD || op == CoDivKLetD ||
         op == CoModKLetD || isFusedDivision(op) ||
         isLetBranchDivision(op);
}

// The divisors of the instructions that divide by a constant go after the
// code, each instruction's constant becoming the distance in bytes to its
// own.
void placeDivisors(Builder *b) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < b->length; i++) count += dividesByConstant(b->code[i].op);
  if (!count) return;
  size_t codeBytes = b->length * sizeof(CodeInstr);
  b->code = static_cast<CodeInstr *>(reallocMemory(b->ctx, b->code, codeBytes + count * sizeof(IntegerDivisor)));
  b->capacity = b->length;
  IntegerDivisor *divisors = reinterpret_cast<IntegerDivisor *>(reinterpret_cast<char *>(b->code) + codeBytes);
  uint32_t next = 0;
  for (uint32_t i = 0; i < b->length; i++) {
    CodeInstr *in = &b->code[i];
    if (!dividesByConstant(in->op)) continue;
    // The branches keep their jump in `target`, their divisor in `operand`.
    uint32_t *field = isFusedDivision(in->op) ? &in->fused.operand : &in->target;
    divisors[next] = makeIntegerDivisor(static_cast<int32_t>(*field));
    int64_t bytes = reinterpret_cast<char *>(&divisors[next]) - reinterpret_cast<char *>(in);
    *field = static_cast<uint32_t>(static_cast<int32_t>(bytes));
    next++;
  }
}

CodeUnit *finish(Builder *b, Node *root) {
  placeDivisors(b);
  for (uint32_t i = 0; i < b->length; i++) {
    CodeInstr *in = &b->code[i];
    // A <return expression> outside loops ends the run where it stands.
    if (in->op == CoReturnValue && b->code[in->target].op == CoExit)
      in->op = in->drop ? CoReturnAtExit : CoReturnValueExit;
    if (!jumps(in->op)) continue;
    assert(in->target < b->length);
    in->target = jumpDistance(i, in->target);
    if (in->op == CoStatement) in->hint = jumpDistance(i, in->hint);
  }
  CodeUnit *unit = allocRecord<CodeUnit>(b->ctx);
  unit->code = b->code;
  unit->length = static_cast<int32_t>(b->length);
  // A place of the runner's stack holds a value (or a cell, or a call).
  unit->stackBytes = static_cast<int32_t>(sizeof(Value) * static_cast<size_t>(b->maxDepth + 1));
  unit->root = root;
  return unit;
}

// ---- the table of translations

uint32_t slotOf(const Node *node, uint32_t capacity) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node) >> 3) & (capacity - 1);
}

// The entry of a node the table holds, or null; no entry is made.
inline const CodeState::Entry *findEntry(const CodeState *s, const Node *node) {
  if (!s->capacity) return nullptr;
  uint32_t mask = s->capacity - 1;
  for (uint32_t h = slotOf(node, s->capacity); s->entries[h].node; h = (h + 1) & mask)
    if (s->entries[h].node == node) return &s->entries[h];
  return nullptr;
}

// The entry of a node, made when missing.
CodeState::Entry *entryFor(RequestContext *ctx, const Node *node) {
  CodeState *s = ctx->scopes->code;
  if (2 * (s->used + 1) > s->capacity) {
    uint32_t grown = s->capacity ? s->capacity * 2 : 256;
    CodeState::Entry *old = s->entries;
    uint32_t oldCapacity = s->capacity;
    s->entries = static_cast<CodeState::Entry *>(allocZeroed(ctx, grown * sizeof *old));
    s->capacity = grown;
    for (uint32_t i = 0; i < oldCapacity; i++) {
      if (!old[i].node) continue;
      uint32_t h = slotOf(old[i].node, grown);
      while (s->entries[h].node) h = (h + 1) & (grown - 1);
      s->entries[h] = old[i];
    }
    freeMemory(ctx, old);
  }
  uint32_t mask = s->capacity - 1;
  uint32_t h = slotOf(node, s->capacity);
  while (s->entries[h].node && s->entries[h].node != node) h = (h + 1) & mask;
  if (!s->entries[h].node) {
    s->entries[h].node = node;
    s->used++;
  }
  return &s->entries[h];
}

}  // namespace

namespace {

// The translation of an expression's value or of its cell, made now.
[[gnu::noinline]] CodeUnit *newExpressionUnit(RequestContext *ctx, Node *expression, bool isCell) {
  CodeState::Entry *e = entryFor(ctx, expression);
  if (CodeUnit *made = isCell ? e->cell : e->value) return made;
  Builder b{ctx, nullptr, 0, 0, 0, 0, nullptr, kNoTarget};
  if (isCell) {
    cell(&b, expression);
  } else {
    value(&b, expression);
  }
  emit(&b, CoEnd, expression, 0);
  CodeUnit *unit = finish(&b, expression);
  // The table may have grown while the expression was translated.
  e = entryFor(ctx, expression);
  (isCell ? e->cell : e->value) = unit;
  return unit;
}

// The translation of an expression's value or of its cell, made once. The
// search is kept apart from the making, which needs a larger frame.
inline CodeUnit *expressionUnit(RequestContext *ctx, Node *expression, bool isCell) {
  if (const CodeState::Entry *found = findEntry(ctx->scopes->code, expression))
    if (CodeUnit *made = isCell ? found->cell : found->value) return made;
  return newExpressionUnit(ctx, expression, isCell);
}

}  // namespace

CodeUnit *expressionCode(RequestContext *ctx, Node *expression) {
  return expressionUnit(ctx, expression, false);
}

CodeUnit *cellCode(RequestContext *ctx, Node *expression) { return expressionUnit(ctx, expression, true); }

namespace {

// The translation of a statement list, made now.
[[gnu::noinline]] CodeUnit *newListCode(RequestContext *ctx, Node *statements) {
  CodeState::Entry *e = entryFor(ctx, statements);
  if (e->value) return e->value;
  Builder b{ctx, nullptr, 0, 0, 0, 0, nullptr, kNoTarget};
  // Most statements of a long list are one instruction (text, output), so
  // the array starts at that size: growing it step by step would charge
  // the budget for every step.
  uint32_t count = 0;
  for (Node *s = statements; s; s = s->next) count++;
  b.capacity = count + 8;
  b.code = allocArray<CodeInstr>(ctx, b.capacity);
  list(&b, statements);
  uint32_t exit = here(&b);
  emit(&b, CoExit, statements, 0);
  patch(&b, b.exits, exit);
  resolveUnwinds(&b, 0, exit, kNoTarget - 1, exit);
  dropDeadPositions(&b);
  // After the dead stores are gone, so that a dropped CoListEnd between a
  // counter's step and its test does not keep them apart.
  fuseLetBranches(&b);
  CodeUnit *unit = finish(&b, statements);
  entryFor(ctx, statements)->value = unit;
  return unit;
}

}  // namespace

CodeUnit *listCode(RequestContext *ctx, Node *statements) {
  assert(statements);
  if (const CodeState::Entry *found = findEntry(ctx->scopes->code, statements))
    if (found->value) return found->value;
  return newListCode(ctx, statements);
}

void beginCode(RequestContext *ctx) { ctx->scopes->code = allocRecord<CodeState>(ctx); }

void closeCode(RequestContext *) {
  // The translations are request memory; they go with it.
}
