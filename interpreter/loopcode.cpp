// The translation of a loop for its later rounds. The statements of the body
// become entries of one array and the Integer expressions in them a short
// postfix code over a small stack, so that a round runs without walking the
// tree and dispatching on node kinds at every step.
//
// The translation is made from the tree alone, every time a loop enters its
// second round, and lives on the frame of runLoopCode until the loop ends.
// It holds no value, no cell and no definition: names are looked up in the
// current locals at every use, so a page that redefines or reassigns
// anything while the loop runs is seen exactly as the tree would see it.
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

#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/scopes.h"
#include "interpreter/statements.h"
#include "runtime/context.h"
#include "runtime/page.h"
#include "runtime/variables.h"

namespace {

// Postfix codes, each list of them ended by IcEnd. A binary code pops its
// right operand and replaces the left one with the result; its K form takes
// the right operand from the code, and its LK form pushes a local's value as
// the left operand first.
enum IntCode : uint8_t {
  IcEnd, IcConst, IcLocal,
  IcAdd, IcSub, IcMul, IcDiv, IcMod,
  IcLess, IcLessEqual, IcGreaterEqual, IcEqual, IcNotEqual,
  IcAddK, IcSubK, IcMulK, IcDivK, IcModK,
  IcLessK, IcLessEqualK, IcGreaterEqualK, IcEqualK, IcNotEqualK,
  IcAddLK, IcSubLK, IcMulLK, IcDivLK, IcModLK,
  IcLessLK, IcLessEqualLK, IcGreaterEqualLK, IcEqualLK, IcNotEqualLK,
};
constexpr int kKForm = IcAddK - IcAdd;
constexpr int kLKForm = IcAddLK - IcAdd;

struct IntOp {
  uint8_t code;     // IntCode
  int32_t k;        // IcConst and the K and LK forms
  Identifier name;  // IcLocal and the LK forms: a name above every predefined one
};

enum EntryKind : uint8_t {
  EnStatement,  // run by runStatement
  EnLet,        // <let name = Integer expression>
  EnIf,         // <if> whose condition compares Integer expressions
};

// One statement of a translated list.
struct Entry {
  uint8_t kind;                                     // EntryKind
  uint16_t code;                                    // EnLet: the value; EnIf: the condition
  uint16_t thenBegin, thenEnd, elseBegin, elseEnd;  // EnIf: entries of the branches
  Identifier name;                                  // EnLet: the local assigned
  Position at;                                      // EnLet: where its name stands
  Node *target;                                     // EnLet: its name node
  Node *statement;                                  // the statement in the tree
};

// Small enough to live on the native stack of every loop that runs: a body
// that needs more is run from the tree.
constexpr int kMaxEntries = 32;
constexpr int kMaxCode = 96;
constexpr int kMaxDepth = 8;

struct LoopCode {
  int entries;     // entries in use
  int codes;       // codes in use
  int translated;  // entries that are not EnStatement, and the condition
  int condition;   // the loop's condition, or -1 when it is not translated
  uint16_t bodyBegin, bodyEnd;
  Entry entry[kMaxEntries];
  IntOp code[kMaxCode];
};

// ---- translation ----

bool emit(LoopCode *c, int code, int32_t k, Identifier name) {
  if (c->codes >= kMaxCode) return false;
  IntOp *op = &c->code[c->codes++];
  op->code = static_cast<uint8_t>(code);
  op->k = k;
  op->name = name;
  return true;
}

// The binary code of an operator evalInt computes, or -1.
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

// The binary code of a comparison evalTruth decides on Integers, or -1.
int comparisonCode(uint32_t op) {
  switch (op) {
    case OpLess: return IcLess;
    case OpLessEqual: return IcLessEqual;
    case OpGreaterEqual: return IcGreaterEqual;
    case OpEqual: return IcEqual;
    case OpNotEqual: return IcNotEqual;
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

bool translateInt(LoopCode *c, const Node *e, int *depth);

// Appends the code of x (operands, then `code`); *depth receives the stack
// depth it needs. False when an operand has no translation or the code does
// not fit.
bool translateBinary(LoopCode *c, const ExprNode *x, int code, int *depth) {
  int left, right;
  if (isIntegerConst(x->right)) {
    int32_t k = static_cast<const ConstNode *>(x->right)->value.integer;
    *depth = 1;
    if (isLocalName(x->left))
      return emit(c, code + kLKForm, k, static_cast<const NameNode *>(x->left)->name);
    return translateInt(c, x->left, depth) && emit(c, code + kKForm, k, 0);
  }
  if (!translateInt(c, x->left, &left) || !translateInt(c, x->right, &right)) return false;
  *depth = left > right + 1 ? left : right + 1;
  return *depth <= kMaxDepth && emit(c, code, 0, 0);
}

// Appends the code of an expression of the shape evalInt computes: Integer
// constants, local names and its five operators. False for any other shape
// or when the code does not fit.
bool translateInt(LoopCode *c, const Node *e, int *depth) {
  *depth = 1;
  if (isIntegerConst(e)) return emit(c, IcConst, static_cast<const ConstNode *>(e)->value.integer, 0);
  if (isLocalName(e)) return emit(c, IcLocal, 0, static_cast<const NameNode *>(e)->name);
  if (e->kind != TKexprbin) return false;
  const ExprNode *x = static_cast<const ExprNode *>(e);
  int code = arithmeticCode(x->op);
  return code >= 0 && translateBinary(c, x, code, depth);
}

// Appends the code of an Integer expression (for a value) or of a comparison
// evalTruth decides without Values (for a condition), with its IcEnd.
// Returns where it begins, or -1 with nothing appended.
int translateCode(LoopCode *c, const Node *e, bool condition) {
  int mark = c->codes, depth;
  bool done;
  if (!condition) {
    done = translateInt(c, e, &depth);
  } else {
    int code = e->kind == TKexprbin ? comparisonCode(static_cast<const ExprNode *>(e)->op) : -1;
    done = code >= 0 && translateBinary(c, static_cast<const ExprNode *>(e), code, &depth);
  }
  if (done && emit(c, IcEnd, 0, 0)) {
    c->translated++;
    return mark;
  }
  c->codes = mark;
  return -1;
}

bool translateList(LoopCode *c, Node *list, uint16_t *begin, uint16_t *end);

// Fills the entry of one statement. False when a branch does not fit.
bool translateStatement(LoopCode *c, Node *s, Entry *e) {
  e->kind = EnStatement;
  e->statement = s;
  if (s->kind == TKlet) {
    Node *x = static_cast<ExprStmtNode *>(s)->expression;
    if (x->kind != TKassignexpr) return true;
    Node *target = static_cast<ExprNode *>(x)->left;
    if (!isLocalName(target)) return true;
    int code = translateCode(c, static_cast<ExprNode *>(x)->right, false);
    if (code < 0) return true;
    e->kind = EnLet;
    e->code = static_cast<uint16_t>(code);
    e->name = static_cast<NameNode *>(target)->name;
    e->at = nodePosition(target);
    e->target = target;
    return true;
  }
  if (s->kind == TKifbool) {
    IfBoolNode *n = static_cast<IfBoolNode *>(s);
    int code = translateCode(c, n->condition, true);
    if (code < 0) return true;
    e->kind = EnIf;
    e->code = static_cast<uint16_t>(code);
    return translateList(c, n->thenPart, &e->thenBegin, &e->thenEnd) &&
           translateList(c, n->elsePart, &e->elseBegin, &e->elseEnd);
  }
  return true;
}

// Gives the statements of a list consecutive entries. False when they do not
// fit.
bool translateList(LoopCode *c, Node *list, uint16_t *begin, uint16_t *end) {
  int n = 0;
  for (Node *s = list; s; s = s->next) n++;
  if (n > kMaxEntries - c->entries) return false;
  int first = c->entries;
  c->entries += n;
  *begin = static_cast<uint16_t>(first);
  *end = static_cast<uint16_t>(c->entries);
  // The branches of an <if> take the entries after the list's own.
  Entry *e = &c->entry[first];
  for (Node *s = list; s; s = s->next, e++)
    if (!translateStatement(c, s, e)) return false;
  return true;
}

// ---- running ----

inline int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// The first field of the name, as lookupField finds it, or null.
[[gnu::always_inline]] inline Field *findLocal(TupleData *t, Identifier name) {
  for (Field *f = t->fields, *last = f + t->count; f < last; f++)
    if (f->name == name) return f;
  return nullptr;
}

// Runs the codes from `code` to their IcEnd over the locals t and leaves the
// result in *out. False, with nothing changed, when a local is missing or
// not an Integer, or a division or remainder is by 0 or -1 (the tree raises
// the error or wraps around).
[[gnu::always_inline]] inline bool runInt(TupleData *t, const IntOp *op, int32_t *out) {
  int32_t stack[kMaxDepth];
  int32_t *top = stack - 1;  // the topmost operand
  for (;; op++) {
    int32_t b;
    switch (op->code) {
      case IcEnd:
        assert(top == stack);
        *out = *top;
        return true;
      case IcConst:
        *++top = op->k;
        continue;
      case IcLocal: {
        const Field *f = findLocal(t, op->name);
        if (!f || f->value.type != TInteger) return false;
        *++top = f->value.integer;
        continue;
      }
#define BINARY(CODE, RESULT)                                  \
  case CODE:                                                  \
    b = *top--;                                               \
    RESULT;                                                   \
    continue;                                                 \
  case CODE##K:                                               \
    b = op->k;                                                \
    RESULT;                                                   \
    continue;                                                 \
  case CODE##LK: {                                            \
    const Field *f = findLocal(t, op->name);                  \
    if (!f || f->value.type != TInteger) return false;        \
    *++top = f->value.integer;                                \
    b = op->k;                                                \
    RESULT;                                                   \
    continue;                                                 \
  }
      BINARY(IcAdd, *top = wrapAdd(*top, b))
      BINARY(IcSub, *top = wrapSub(*top, b))
      BINARY(IcMul, *top = wrapMul(*top, b))
      BINARY(IcDiv, if (b == 0 || b == -1) return false; *top = *top / b)
      BINARY(IcMod, if (b == 0 || b == -1) return false; *top = *top % b)
      BINARY(IcLess, *top = *top < b)
      BINARY(IcLessEqual, *top = *top <= b)
      BINARY(IcGreaterEqual, *top = *top >= b)
      BINARY(IcEqual, *top = *top == b)
      BINARY(IcNotEqual, *top = *top != b)
#undef BINARY
      default:
        // The translation makes no other code.
        assert(!"unknown loop code");
        __builtin_unreachable();
    }
  }
}

// The current locals: nothing the codes do changes them, but a statement run
// from the tree may.
inline TupleData *localsNow(RequestContext *ctx) { return ctx->scopes->currentFrame->locals.tuple; }

// runList over translated entries: the result code of the first statement
// that returns one, else RunContinue with the current position none.
int runEntries(RequestContext *ctx, LoopCode *c, int begin, int end, const Value &hv) {
  for (const Entry *e = c->entry + begin, *stop = c->entry + end; e < stop; e++) {
    int32_t v;
    int r;
    switch (e->kind) {
      case EnLet: {
        TupleData *t = localsNow(ctx);
        if (!runInt(t, c->code + e->code, &v)) break;
        // What assignLocal does when the cell is there and holds no storage.
        Field *f = findLocal(t, e->name);
        if (f && f->value.type != TString && f->value.type != TTuple) {
          ctx->page->position = e->at;
          f->value = makeInteger(v);
        } else {
          assignLocal(ctx, e->target, e->name, makeInteger(v));
        }
        continue;
      }
      case EnIf: {
        if (!runInt(localsNow(ctx), c->code + e->code, &v)) break;
        int from = v ? e->thenBegin : e->elseBegin, to = v ? e->thenEnd : e->elseEnd;
        if (from == to) {
          // What running the empty list does, without the call.
          ctx->page->position = NoPosition;
          continue;
        }
        r = runEntries(ctx, c, from, to, hv);
        if (r != RunContinue) return r;
        continue;
      }
    }
    r = runStatement(ctx, e->statement, hv);
    if (r != RunContinue) return r;
  }
  ctx->page->position = NoPosition;
  return RunContinue;
}

}  // namespace

bool runLoopCode(RequestContext *ctx, WhileNode *n, const Value &hv, int *result) {
  LoopCode c;
  c.entries = 0;
  c.codes = 0;
  c.translated = 0;
  c.condition = translateCode(&c, n->condition, true);
  if (!translateList(&c, n->body, &c.bodyBegin, &c.bodyEnd) || !c.translated) return false;
  int r = runEntries(ctx, &c, c.bodyBegin, c.bodyEnd, hv);
  for (;;) {
    // As in runWhile: evaluated once more after a <break> or <return>.
    int32_t truth;
    if (c.condition < 0 || !runInt(localsNow(ctx), c.code + c.condition, &truth)) {
      truth = evalTruth(ctx, n->condition);
      if (truth < 0) checkCondition(ctx, n->condition, nodePosition(n->condition));
    }
    if (!truth || r != RunContinue) break;
    r = runEntries(ctx, &c, c.bodyBegin, c.bodyEnd, hv);
  }
  *result = r;
  return true;
}
