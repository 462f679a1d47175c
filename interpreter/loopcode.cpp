// The translation of a loop for its later rounds. The body becomes one flat
// array of codes: the Integer expressions in it a postfix code over a small
// stack, <let> and <if> the codes that store and branch, every other
// statement a code that hands its tree node to runStatement. A round then
// runs as one pass over the array, without walking the tree, dispatching on
// node kinds or calling a function per statement list.
//
// The translation is made from the tree alone, every time a loop goes on
// past its first rounds, and lives on the frame of runLoopCode until the
// loop ends. It holds no value, no cell and no definition: names are looked
// up in the current locals at every use, so a page that redefines or
// reassigns anything while the loop runs is seen exactly as the tree would
// see it.
//
// Every translated piece falls back on the tree. The Integer code gives up
// before it has changed anything (an operand that is not an Integer local, a
// division that the careful way must do), and the statement it belongs to is
// then run by runStatement as if nothing had been translated. The translated
// pieces are those the tree itself runs without Values: assignments to plain
// locals (assignValue) and comparisons of Integers (evalTruth), computed as
// evalInt computes them.
#include "interpreter/loopcode.h"

#include <cassert>
#include <cstdint>

#include "base/context.h"
#include "base/page.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/scopes.h"
#include "interpreter/statements.h"
#include "runtime/variables.h"

namespace {

// The codes. An arithmetic code pops its right operand and replaces the
// left one with the result; its K form takes the right operand from the
// code, and its LK form pushes a local's value as the left operand first. A
// comparison (the B codes, in the same three forms) pops both operands and
// goes on with the next code when it holds, else with the code `next`.
enum Code : uint8_t {
  IcConst, IcLocal,
  IcAdd, IcSub, IcMul, IcDiv, IcMod,
  IcLessB, IcLessEqualB, IcGreaterEqualB, IcEqualB, IcNotEqualB,
  IcAddK, IcSubK, IcMulK, IcDivK, IcModK,
  IcLessBK, IcLessEqualBK, IcGreaterEqualBK, IcEqualBK, IcNotEqualBK,
  IcAddLK, IcSubLK, IcMulLK, IcDivLK, IcModLK,
  IcLessBLK, IcLessEqualBLK, IcGreaterEqualBLK, IcEqualBLK, IcNotEqualBLK,
  IcStore,        // pops the value of a <let> into the local `name`
  IcRun,          // runs the statement from the tree
  IcListEnd,      // the end of a list: the current position becomes none
  IcListEndJump,  // the same, then on with the code `next`
  IcLoopEnd,      // the end of the body: the position becomes none, then the condition
  IcTruth,        // the loop's condition, evaluated from the tree
  IcExit,         // the loop's condition did not hold
};
constexpr int kKForm = IcAddK - IcAdd;
constexpr int kLKForm = IcAddLK - IcAdd;

struct Op {
  uint8_t code;     // Code
  uint16_t next;    // the B codes and IcListEndJump: where to go on
  uint16_t stmt;    // the statement the code belongs to (0: the loop's condition)
  int32_t k;        // IcConst and the K and LK forms
  Identifier name;  // IcLocal, the LK forms and IcStore: a name above every predefined one
};

// A statement of the body that has codes.
struct Stmt {
  Node *node;       // the statement in the tree, run from there when its code gives up
  Node *target;     // <let>: the name node assigned
  Position at;      // <let>: where that name stands
  uint16_t resume;  // the code after the statement's codes
};

// Small enough to live on the native stack of every loop that runs: a body
// that needs more is run from the tree.
constexpr int kMaxStmts = 32;
constexpr int kMaxCode = 96;
constexpr int kMaxDepth = 8;

struct LoopCode {
  int codes;       // codes in use
  int stmts;       // statements in use; the first stands for the loop's condition
  int translated;  // <let>, <if> and the condition that got codes of their own
  int visits;      // translateInt calls so far: a deep expression gives up early
  int body;        // the first code of the body
  Op code[kMaxCode];
  Stmt stmt[kMaxStmts];
};

// ---- translation ----

// Appends a code of the statement `stmt`; false when there is no room.
bool emit(LoopCode *c, int code, int stmt, int32_t k = 0, Identifier name = 0) {
  if (c->codes >= kMaxCode) return false;
  Op *op = &c->code[c->codes++];
  op->code = static_cast<uint8_t>(code);
  op->next = 0;
  op->stmt = static_cast<uint16_t>(stmt);
  op->k = k;
  op->name = name;
  return true;
}

// A new statement entry, or -1 when there is no room.
int addStmt(LoopCode *c, Node *node, Node *target) {
  if (c->stmts >= kMaxStmts) return -1;
  Stmt *s = &c->stmt[c->stmts];
  s->node = node;
  s->target = target;
  s->at = target ? nodePosition(target) : NoPosition;
  s->resume = 0;
  return c->stmts++;
}

// The arithmetic code of an operator evalInt computes, or -1.
int arithmeticCode(uint32_t op) {
  switch (op) {
    case OpPlus: return IcAdd;
    case OpMinus: return IcSub;
    case OpTimes: return IcMul;
    case OpDivide: return IcDiv;
    case OpModulo: return IcMod;
  }
  return -1;
}

// The comparison code of an operator evalTruth decides on Integers, or -1.
int comparisonCode(uint32_t op) {
  switch (op) {
    case OpLess: return IcLessB;
    case OpLessEqual: return IcLessEqualB;
    case OpGreaterEqual: return IcGreaterEqualB;
    case OpEqual: return IcEqualB;
    case OpNotEqual: return IcNotEqualB;
  }
  return -1;
}

bool isIntegerConst(const Node *e) {
  return e->kind == TKconst && static_cast<const ConstNode *>(e)->value.type == TInteger;
}

// A name that may be read as a plain local; lower names may be server
// variables or the request-wide cells.
bool isLocalName(const Node *e) {
  return e->kind == TKName && static_cast<const NameNode *>(e)->name > predefined.serverLast;
}

bool translateInt(LoopCode *c, const Node *e, int stmt, int *depth);

// Appends the code of x (operands, then `code` in the form that fits) for
// the statement `stmt`; *depth receives the stack depth it needs. False
// when an operand has no translation or the code does not fit.
bool translateBinary(LoopCode *c, const ExprNode *x, int code, int stmt, int *depth) {
  int left, right;
  // A constant divisor of 0 or -1 stays on the stack, where the code checks
  // for it; the K and LK forms of / and % never meet one.
  bool divides = code == IcDiv || code == IcMod;
  if (isIntegerConst(x->right) &&
      !(divides && (static_cast<const ConstNode *>(x->right)->value.integer == 0 ||
                    static_cast<const ConstNode *>(x->right)->value.integer == -1))) {
    int32_t k = static_cast<const ConstNode *>(x->right)->value.integer;
    *depth = 1;
    if (isLocalName(x->left))
      return emit(c, code + kLKForm, stmt, k, static_cast<const NameNode *>(x->left)->name);
    return translateInt(c, x->left, stmt, depth) && emit(c, code + kKForm, stmt, k);
  }
  if (!translateInt(c, x->left, stmt, &left) || !translateInt(c, x->right, stmt, &right))
    return false;
  *depth = left > right + 1 ? left : right + 1;
  return *depth <= kMaxDepth && emit(c, code, stmt);
}

// Appends the code of an expression of the shape evalInt computes: Integer
// constants, local names and its five operators. False for any other shape
// or when the code does not fit.
bool translateInt(LoopCode *c, const Node *e, int stmt, int *depth) {
  *depth = 1;
  // Every call that succeeds emits a code, so more calls than codes cannot
  // fit; stopping here also keeps a chain of a million terms off the stack.
  if (++c->visits > kMaxCode) return false;
  if (isIntegerConst(e)) return emit(c, IcConst, stmt, static_cast<const ConstNode *>(e)->value.integer);
  if (isLocalName(e)) return emit(c, IcLocal, stmt, 0, static_cast<const NameNode *>(e)->name);
  if (e->kind != TKexprbin) return false;
  const ExprNode *x = static_cast<const ExprNode *>(e);
  int code = arithmeticCode(x->op);
  return code >= 0 && translateBinary(c, x, code, stmt, depth);
}

// Appends the code of a condition evalTruth decides without Values; its
// last code is the comparison, whose `next` the caller sets. False for any
// other condition or when the code does not fit.
bool translateCondition(LoopCode *c, const Node *e, int stmt) {
  if (e->kind != TKexprbin) return false;
  const ExprNode *x = static_cast<const ExprNode *>(e);
  int code = comparisonCode(x->op), depth;
  return code >= 0 && translateBinary(c, x, code, stmt, &depth);
}

bool translateList(LoopCode *c, Node *list);

// Appends the codes of one statement: its own when it is a <let> of an
// Integer expression to a local or an <if> with an Integer comparison, else
// an IcRun. False when something does not fit.
bool translateStatement(LoopCode *c, Node *s) {
  int mark = c->codes, marks = c->stmts;
  if (s->kind == TKlet) {
    Node *x = static_cast<ExprStmtNode *>(s)->expression;
    Node *target = x->kind == TKassignexpr ? static_cast<ExprNode *>(x)->left : nullptr;
    if (target && isLocalName(target)) {
      int stmt = addStmt(c, s, target), depth;
      if (stmt < 0) return false;
      if (translateInt(c, static_cast<ExprNode *>(x)->right, stmt, &depth)) {
        if (!emit(c, IcStore, stmt, 0, static_cast<NameNode *>(target)->name)) return false;
        c->stmt[stmt].resume = static_cast<uint16_t>(c->codes);
        c->translated++;
        return true;
      }
      c->codes = mark;
      c->stmts = marks;
    }
  } else if (s->kind == TKifbool) {
    IfBoolNode *n = static_cast<IfBoolNode *>(s);
    int stmt = addStmt(c, s, nullptr);
    if (stmt < 0) return false;
    if (translateCondition(c, n->condition, stmt)) {
      int compare = c->codes - 1;
      // Either branch ends as runList ends, with the current position none.
      if (!translateList(c, n->thenPart) || !emit(c, IcListEndJump, stmt)) return false;
      int jump = c->codes - 1;
      c->code[compare].next = static_cast<uint16_t>(c->codes);
      if (!translateList(c, n->elsePart) || !emit(c, IcListEnd, stmt)) return false;
      c->code[jump].next = static_cast<uint16_t>(c->codes);
      c->stmt[stmt].resume = static_cast<uint16_t>(c->codes);
      c->translated++;
      return true;
    }
    c->codes = mark;
    c->stmts = marks;
  }
  int stmt = addStmt(c, s, nullptr);
  return stmt >= 0 && emit(c, IcRun, stmt);
}

bool translateList(LoopCode *c, Node *list) {
  for (Node *s = list; s; s = s->next)
    if (!translateStatement(c, s)) return false;
  return true;
}

// The codes of the whole loop: the condition from code 0, then the body,
// then IcExit. False when the loop does not fit.
bool translateLoop(LoopCode *c, WhileNode *n) {
  c->codes = 0;
  c->stmts = 1;
  c->translated = 0;
  c->visits = 0;
  c->stmt[0] = Stmt{};
  int compare = -1;
  if (translateCondition(c, n->condition, 0)) {
    compare = c->codes - 1;
    c->translated++;
  } else {
    c->codes = 0;
    if (!emit(c, IcTruth, 0)) return false;
  }
  c->body = c->codes;
  if (!translateList(c, n->body) || !emit(c, IcLoopEnd, 0)) return false;
  if (compare >= 0) c->code[compare].next = static_cast<uint16_t>(c->codes);
  return emit(c, IcExit, 0);
}

// ---- running ----

inline int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// The fields of the current locals, as the codes read them.
struct Locals {
  Field *first, *last;
};

// Reads the fields afresh. The codes themselves change neither the locals
// nor their array, but a statement or condition run from the tree, or a
// local made by assignLocal, may.
inline void reload(RequestContext *ctx, Locals *l) {
  TupleData *t = ctx->scopes->currentFrame->locals.tuple;
  l->first = t->fields;
  l->last = t->fields + t->count;
}

// The first field of the name, as lookupField finds it, or null.
[[gnu::always_inline]] inline Field *findLocal(const Locals &l, Identifier name) {
  for (Field *f = l.first; f < l.last; f++)
    if (f->name == name) return f;
  return nullptr;
}

// The loop's condition from the tree, as runWhile evaluates it.
int treeCondition(RequestContext *ctx, WhileNode *n) {
  int truth = evalTruth(ctx, n->condition);
  if (truth < 0) checkCondition(ctx, n->condition, nodePosition(n->condition));
  return truth;
}

}  // namespace

bool runLoopCode(RequestContext *ctx, WhileNode *n, const Value &hv, int *result) {
  LoopCode c;
  if (!translateLoop(&c, n) || !c.translated) return false;
  Locals t;
  reload(ctx, &t);
  // The operands from stack[1] up; top points at the topmost, or at the
  // unused stack[0] when there is none, as between statements.
  int32_t stack[kMaxDepth + 1];
  int32_t *top = stack;
  int32_t a, b;
  int r = RunContinue;
  // The field the last read found. It stays valid while only codes run that
  // change no local's place: everything that may is followed by reload and
  // forgets it.
  Field *f = nullptr;
  const Op *op = c.code + c.body;
  for (;;) {
    switch (op->code) {
      case IcConst:
        *++top = op->k;
        op++;
        continue;
      case IcLocal:
        f = findLocal(t, op->name);
        if (!f || f->value.type != TInteger) break;
        *++top = f->value.integer;
        op++;
        continue;
// The three forms of an operator; RESULT computes *top from *top and b.
// CHECK, in the form whose b is not known beforehand, breaks out of the
// switch when the tree must compute the result.
#define ARITHMETIC(CODE, CHECK, RESULT)          \
  case CODE:                                     \
    b = *top--;                                  \
    CHECK;                                       \
    RESULT;                                      \
    op++;                                        \
    continue;                                    \
  case CODE##K:                                  \
    b = op->k;                                   \
    RESULT;                                      \
    op++;                                        \
    continue;                                    \
  case CODE##LK:                                 \
    f = findLocal(t, op->name);                  \
    if (!f || f->value.type != TInteger) break;  \
    *++top = f->value.integer;                   \
    b = op->k;                                   \
    RESULT;                                      \
    op++;                                        \
    continue;
      ARITHMETIC(IcAdd, , *top = wrapAdd(*top, b))
      ARITHMETIC(IcSub, , *top = wrapSub(*top, b))
      ARITHMETIC(IcMul, , *top = wrapMul(*top, b))
      ARITHMETIC(IcDiv, if (b == 0 || b == -1) break, assert(b != 0 && b != -1); *top = *top / b)
      ARITHMETIC(IcMod, if (b == 0 || b == -1) break, assert(b != 0 && b != -1); *top = *top % b)
#undef ARITHMETIC
#define COMPARISON(CODE, TEST)                           \
  case CODE:                                             \
    b = *top--;                                          \
    a = *top--;                                          \
    op = (TEST) ? op + 1 : c.code + op->next;            \
    continue;                                            \
  case CODE##K:                                          \
    b = op->k;                                           \
    a = *top--;                                          \
    op = (TEST) ? op + 1 : c.code + op->next;            \
    continue;                                            \
  case CODE##LK:                                         \
    f = findLocal(t, op->name);                          \
    if (!f || f->value.type != TInteger) break;          \
    a = f->value.integer;                                \
    b = op->k;                                           \
    op = (TEST) ? op + 1 : c.code + op->next;            \
    continue;
      COMPARISON(IcLessB, a < b)
      COMPARISON(IcLessEqualB, a <= b)
      COMPARISON(IcGreaterEqualB, a >= b)
      COMPARISON(IcEqualB, a == b)
      COMPARISON(IcNotEqualB, a != b)
#undef COMPARISON
      case IcStore: {
        assert(top == stack + 1);
        int32_t v = *top--;
        // The field the last read found, when it is the target's.
        Field *cell = f && f->name == op->name ? f : findLocal(t, op->name);
        // What assignLocal does when the cell is there and holds no storage.
        if (cell && cell->value.type != TString && cell->value.type != TTuple) {
          ctx->page->position = c.stmt[op->stmt].at;
          cell->value = makeInteger(v);
        } else {
          assignLocal(ctx, c.stmt[op->stmt].target, op->name, makeInteger(v));
          reload(ctx, &t);
          f = nullptr;
        }
        op++;
        continue;
      }
      case IcRun:
        r = runStatement(ctx, c.stmt[op->stmt].node, hv);
        reload(ctx, &t);
        f = nullptr;
        if (r != RunContinue) goto unwind;
        op++;
        continue;
      case IcListEnd:
        ctx->page->position = NoPosition;
        op++;
        continue;
      case IcListEndJump:
        ctx->page->position = NoPosition;
        op = c.code + op->next;
        continue;
      case IcLoopEnd:
        ctx->page->position = NoPosition;
        op = c.code;
        continue;
      case IcTruth:
        if (!treeCondition(ctx, n)) goto done;
        reload(ctx, &t);
        f = nullptr;
        op++;
        continue;
      case IcExit:
        goto done;
      default:
        // The translation makes no other code.
        assert(!"unknown loop code");
        __builtin_unreachable();
    }
    // An Integer code gave up, having changed nothing: its statement runs
    // from the tree and the codes go on after it.
    top = stack;
    if (op->stmt == 0) {
      if (!treeCondition(ctx, n)) goto done;
      reload(ctx, &t);
      f = nullptr;
      op = c.code + c.body;
      continue;
    }
    r = runStatement(ctx, c.stmt[op->stmt].node, hv);
    reload(ctx, &t);
    f = nullptr;
    if (r != RunContinue) goto unwind;
    op = c.code + c.stmt[op->stmt].resume;
  }
unwind:
  // As in runWhile: the condition is evaluated once more after a <break> or
  // <return>, and only checked then.
  treeCondition(ctx, n);
done:
  *result = r;
  return true;
}
