// The runner of translated code: one loop over the instructions of a unit.
#include <cassert>
#include <cstddef>
#include <type_traits>

#include "frontend/tree.h"
#include "interpreter/append.h"
#include "interpreter/callframe.h"
#include "interpreter/calls.h"
#include "interpreter/code.h"
#include "interpreter/divisor.h"
#include "interpreter/eval.h"
#include "interpreter/operators.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "interpreter/statements.h"
#include "base/context.h"
#include "base/page.h"
#include "runtime/variables.h"

namespace {

// A place on the value stack: a value, the cell an assignable expression
// denotes, or a call whose arguments are being evaluated above it.
union Slot {
  Value value;
  Value *cell;
  struct {
    DefNode *def;        // the function called
    TupleData *locals;   // its frame's locals, taken before the arguments ran
  } call;
};
// The arguments of a call are an array of values, and a unit's stackBytes
// counts places as values.
static_assert(sizeof(Slot) == sizeof(Value), "a place of the stack is a value");

// The field of `name` in the locals, searched for where the remembered
// slot *hint holds another name (*hint then becomes the slot found); null
// when the locals have none of that name.
[[gnu::noinline]] Field *searchName(TupleData *t, Identifier name, uint32_t *hint) {
  for (int32_t i = 0; i < t->count; i++) {
    if (t->fields[i].name != name) continue;
    *hint = static_cast<uint32_t>(i);
    return &t->fields[i];
  }
  return nullptr;
}

// The local the instruction names, found first where it was found last;
// null when the current locals have none of that name. Local names are
// unique in their tuple, so a hit at the remembered slot is the field.
TNX_RUNNER_INLINE Field *findLocal(TupleData *t, CodeInstr *in) {
  uint32_t h = in->hint;
  if (__builtin_expect(h < static_cast<uint32_t>(t->count), 1)) {
    Field *f = t->fields + h;
    if (__builtin_expect(f->name == in->name, 1)) return f;
  }
  return searchName(t, in->name, &in->hint);
}

[[noreturn, gnu::noinline]] void undefinedName(RequestContext *ctx, Identifier name, const Node *at) {
  raiseErrorInfo(ctx, "Undefined variable", identifierText(ctx, name), nodePosition(at));
}

[[noreturn]] inline void undefinedLocal(RequestContext *ctx, const CodeInstr *in, const Node *at) {
  undefinedName(ctx, in->name, at);
}

// Whether the field at a remembered slot (into *f) holds the name and an
// Integer: the fast paths of instructions whose general way searches on
// its own (the name may be elsewhere, or missing).
TNX_RUNNER_INLINE bool hintedInteger(TupleData *t, uint32_t hint, Identifier name, Field **f) {
  if (__builtin_expect(hint >= static_cast<uint32_t>(t->count), 0)) return false;
  *f = t->fields + hint;
  return __builtin_expect((*f)->name == name, 1) && (*f)->value.type == TInteger;
}

// findLocal for the right operand of an LL form.
TNX_RUNNER_INLINE Field *findSecond(TupleData *t, CodeInstr *in) {
  uint32_t h = in->second.hint;
  if (__builtin_expect(h < static_cast<uint32_t>(t->count), 1)) {
    Field *f = t->fields + h;
    if (__builtin_expect(f->name == in->second.name, 1)) return f;
  }
  return searchName(t, in->second.name, &in->second.hint);
}

// The instructions' work is done by the functions below, which take and
// give values through pointers: where the build does not inline them, the
// runner's frame then holds no value of its own, and a deep recursion has
// that frame on the stack once per level.

// The runner stores the values it makes and copies a word at a time: a
// value's next reader takes its type or its payload, which a word store
// hands on at once, while a 16-byte store is put together in a vector
// register first, and a 16-byte read of words just stored waits for them
// to land. The stores are volatile so that the compiler does not merge
// them into vector stores again (ValueWord: interpreter/callframe.h).

TNX_RUNNER_INLINE void putWords(Value *to, uint64_t head, uint64_t word, uint64_t rest) {
  static_assert(sizeof(Value) == 24 && offsetof(Value, flags) == 2, "three words, the type first");
  volatile ValueWord *out = reinterpret_cast<volatile ValueWord *>(to);
  out[0] = head;
  out[1] = word;
  out[2] = rest;
}

// A new Integer in *to, which holds an Integer: its payload word alone (a
// field's type and flags, 0, stay as they are).
TNX_RUNNER_INLINE void putIntegerOver(Value *to, int32_t v) {
  assert(to->type == TInteger && to->flags == 0);
  volatile ValueWord *out = reinterpret_cast<volatile ValueWord *>(to);
  out[1] = static_cast<uint32_t>(v);
}

// *to = *from with the flags cleared.
TNX_RUNNER_INLINE void copyCleared(Value *to, const Value *from) {
  const ValueWord *in = reinterpret_cast<const ValueWord *>(from);
  // The type alone: the flags and the padding after them become 0.
  putWords(to, from->type, in[1], in[2]);
}

// The value of a plain local, as a read of its name (the node `at`) gives it.
TNX_RUNNER_INLINE void localValue(RequestContext *ctx, TupleData *t, CodeInstr *in, const Node *at,
                                  Value *out) {
  Field *f = findLocal(t, in);
  if (__builtin_expect(!f, 0)) undefinedLocal(ctx, in, at);
  copyCleared(out, &f->value);
}

TNX_RUNNER_INLINE void pushLocal(RequestContext *ctx, TupleData *t, CodeInstr *in, Slot *to) {
  localValue(ctx, t, in, in->node, &to->value);
}

// The left operand of a binary operator's instruction.
inline const Node *leftOf(const CodeInstr *in) { return static_cast<const ExprNode *>(in->node)->left; }

// The expression node of an operator's instruction.
inline const ExprNode *expr(const CodeInstr *in) { return static_cast<const ExprNode *>(in->node); }

// The constant right operand of an operator's instruction.
inline const Value *kOf(const CodeInstr *in) {
  return &static_cast<const ConstNode *>(expr(in)->right)->value;
}

// The same of an Integer form (K, L, Let, KLet), kept in the instruction.
inline int32_t kInteger(const CodeInstr *in) { return static_cast<int32_t>(in->target); }

// The arithmetic operator Oper on the Integer a and the Integer constant
// kept in the field `k` of the instruction: a division through the
// divisor's multiplier, the field then holding the distance to it (the
// constants without one have no Integer form).
template <uint32_t Oper>
TNX_RUNNER_INLINE int32_t arithmeticWith(RequestContext *ctx, const CodeInstr *in, uint32_t k, int32_t a) {
  if constexpr (Oper == OpDivide || Oper == OpModulo) {
    const IntegerDivisor *dv =
        reinterpret_cast<const IntegerDivisor *>(reinterpret_cast<const char *>(in) + static_cast<int32_t>(k));
    return Oper == OpDivide ? divideBy(*dv, a) : remainderBy(*dv, a);
  } else {
    // No error: the node is not read.
    return integerArithmetic(ctx, expr(in), Oper, a, static_cast<int32_t>(k));
  }
}

// arithmeticWith the constant of an Integer form (K, L, Let, KLet).
template <uint32_t Oper>
TNX_RUNNER_INLINE int32_t constantArithmetic(RequestContext *ctx, const CodeInstr *in, int32_t a) {
  return arithmeticWith<Oper>(ctx, in, in->target, a);
}

// Whether Oper is a comparison.
constexpr bool isComparison(uint32_t op) {
  return op == OpLess || op == OpLessEqual || op == OpGreaterEqual || op == OpEqual || op == OpNotEqual;
}

// Writes the Integer or Boolean `payload` into *to as makeInteger and
// makeBoolean make it, in words.
TNX_RUNNER_INLINE void putSmall(Value *to, ValueType type, uint32_t payload) { putWords(to, type, payload, 0); }

// integerOp on the Integer a and the instruction's Integer constant, into *to.
template <uint32_t Oper>
TNX_RUNNER_INLINE void constantOp(RequestContext *ctx, const CodeInstr *in, int32_t a, Value *to) {
  if constexpr (isComparison(Oper)) {
    putSmall(to, TBoolean, integerTest(Oper, a, kInteger(in)));
  } else {
    putSmall(to, TInteger, static_cast<uint32_t>(constantArithmetic<Oper>(ctx, in, a)));
  }
}

// integerOp on two Integers, into *to.
template <uint32_t Oper>
TNX_RUNNER_INLINE void pairOp(RequestContext *ctx, const CodeInstr *in, int32_t a, int32_t b, Value *to) {
  if constexpr (isComparison(Oper)) {
    putSmall(to, TBoolean, integerTest(Oper, a, b));
  } else {
    putSmall(to, TInteger, static_cast<uint32_t>(integerArithmetic(ctx, expr(in), Oper, a, b)));
  }
}

// A binary operator applied to the operands *l and *r, into *l: Integers
// directly.
TNX_RUNNER_INLINE void binaryInto(RequestContext *ctx, const CodeInstr *in, Value *l, const Value *r) {
  uint32_t op = expr(in)->op;
  if (l->type == TInteger && r->type == TInteger && op != OpComma) {
    *l = integerOp(ctx, expr(in), op, l->integer, r->integer);
    return;
  }
  *l = applyBinary(ctx, expr(in), *l, *r);
}

// The cell of a new local, appended to the locals.
[[gnu::noinline]] Value *newLocal(RequestContext *ctx, CodeInstr *in) {
  Value locals = ctx->scopes->currentFrame->locals;
  Value *cell = appendField(ctx, locals, in->name);
  in->hint = static_cast<uint32_t>(locals.tuple->count - 1);
  return cell;
}

// The cell of a local for an assignment: found, or appended to the locals.
TNX_RUNNER_INLINE Value *localCell(RequestContext *ctx, TupleData *t, CodeInstr *in) {
  if (Field *f = findLocal(t, in)) return &f->value;
  return newLocal(ctx, in);
}

// Stores an assigned value into a local's cell; values without storage of
// their own are written directly.
TNX_RUNNER_INLINE void storeLocal(RequestContext *ctx, Value *cell, const Value *v) {
  // Either type with storage sets a bit of TString or TTuple that no Integer
  // has; the general way also takes the few other pairs that look alike.
  static_assert((TString | TTuple) == 7 && TInteger == 2, "the types with storage come last");
  if ((v->type | cell->type) >= TString) {
    storeValue(ctx, cell, *v);
    return;
  }
  copyCleared(cell, v);
}

[[noreturn, gnu::noinline]] void conditionFailed(RequestContext *ctx, Node *condition, const Value *v) {
  releaseTemporary(ctx, *v);
  checkCondition(ctx, condition, nodePosition(condition));
}

// The operator of an instruction with a local left operand and k as the
// right one: by the general rules when either is no Integer, or the local
// is missing (which ends the request).
[[gnu::noinline]] void localOperatorK(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *out) {
  localValue(ctx, t, in, leftOf(in), out);
  binaryInto(ctx, in, out, kOf(in));
}

// Where a condition's value sends the code: on when true, to the target
// when false; a value that is no Boolean ends the request.
TNX_RUNNER_INLINE CodeInstr *decide(RequestContext *ctx, CodeInstr *in, const Value *v) {
  if (__builtin_expect(v->type != TBoolean, 0)) conditionFailed(ctx, in->node, v);
  return v->integer ? in + 1 : jumpTarget(in, in->target);
}

// decide for a B form. A turned one (`drop`: the bottom test of a loop)
// compares with the opposite of its node's operator, so the value of the
// node's operator by the general rules decides the other way.
TNX_RUNNER_INLINE CodeInstr *decideBranch(RequestContext *ctx, CodeInstr *in, const Value *v) {
  if (__builtin_expect(v->type != TBoolean, 0)) conditionFailed(ctx, in->node, v);
  return (v->integer != 0) != (in->drop != 0) ? in + 1 : jumpTarget(in, in->target);
}

[[gnu::noinline]] void newTuple(RequestContext *ctx, Value *out) {
  makeEmptyTuple(ctx, out);
  out->flags = TEMPORARY;
}

// A variable that may be predefined, as a read of its name gives it.
[[gnu::noinline]] void variableValue(RequestContext *ctx, const CodeInstr *in, Value *out) {
  *out = readVariable(ctx, currentLocals(ctx), in->name);
  if (out->type == TError)
    raiseErrorInfo(ctx, "Undefined variable", identifierText(ctx, in->name), nodePosition(in->node));
}

[[gnu::noinline]] void unaryInto(RequestContext *ctx, const CodeInstr *in, Value *v) {
  *v = applyUnary(ctx, expr(in), *v);
}

// A copy the receiver owns, in place of *v.
[[gnu::noinline]] void ownedCopy(RequestContext *ctx, Value *v) {
  *v = copyValue(ctx, *v);
  v->flags = TEMPORARY;
}

// base[index]: the index in *index, which receives the result.
[[gnu::noinline]] void indexInto(RequestContext *ctx, const CodeInstr *in, Value *index, const Value *base) {
  *index = indexValue(ctx, expr(in), *index, *base);
}

// The field of the tuple in the slot's cell, into the slot.
[[gnu::noinline]] void selectInto(RequestContext *ctx, const CodeInstr *in, Slot *s) {
  s->value = selectValue(ctx, static_cast<const SelectNode *>(in->node), *s->cell);
}

[[gnu::noinline]] void builtinInto(RequestContext *ctx, const CodeInstr *in, Value *out) {
  *out = builtinCallValue(ctx, static_cast<const CallNode *>(in->node), static_cast<int32_t>(in->hint),
                          in->arguments);
}

TNX_RUNNER_INLINE void dropValue(RequestContext *ctx, const Value *v) { releaseTemporary(ctx, *v); }

[[gnu::noinline]] void outputInto(RequestContext *ctx, const Value *v) { outputValue(ctx, *v); }

// <return expression>: the value becomes the frame's return value.
TNX_RUNNER_INLINE void returnInto(RequestContext *ctx, const Value *v) {
  storeLocal(ctx, &ctx->scopes->currentFrame->returnValue, v);
}

// `name = value` in an expression: the value stays on the stack.
TNX_RUNNER_INLINE void assignLocal(RequestContext *ctx, TupleData *t, CodeInstr *in, Slot *top) {
  Value *cell = localCell(ctx, t, in);
  ctx->page->position = nodePosition(in->at);
  storeLocal(ctx, cell, &top->value);
  copyCleared(&top->value, cell);
}

// <let name = value>.
TNX_RUNNER_INLINE void letLocal(RequestContext *ctx, TupleData *t, CodeInstr *in, const Value *v) {
  Value *cell = localCell(ctx, t, in);
  if (!in->drop) ctx->page->position = nodePosition(in->at);
  storeLocal(ctx, cell, v);
}

// CoAppendOpen: whether the local is there to append to in place.
TNX_RUNNER_INLINE bool startAppend(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *acc) {
  Field *f = findLocal(t, in);
  return f && openAppend(ctx, &f->value, acc);
}

// CoAppendClose: the accumulator into the local, which the operands left
// in place (they only read).
[[gnu::noinline]] void endAppend(RequestContext *ctx, TupleData *t, CodeInstr *in, const Value *acc) {
  if (!(acc->flags & kPendingAppend)) {
    letLocal(ctx, t, in, acc);
    return;
  }
  if (!in->drop) ctx->page->position = nodePosition(in->at);
  closeAppend(ctx, &findLocal(t, in)->value, acc);
}

// The value below the cell stored into it; the new top of the stack.
[[gnu::noinline]] Slot *storeInCell(RequestContext *ctx, const CodeInstr *in, Slot *top) {
  Value *cell = top->cell;
  top--;
  storeValue(ctx, cell, top->value);
  if (in->drop) return top - 1;
  top->value = *cell;
  top->value.flags = 0;
  return top;
}

// The value a function made with <def returns.
[[gnu::noinline]] void functionValue(RequestContext *ctx, CallNode *n, Value *out) {
  *out = kNullValue;
  callDefinition(ctx, n->name, nullptr, n->arguments, nodePosition(n), out, kNullValue);
  out->flags = TEMPORARY;
}

// The definition of `name` takes the instruction's arguments by moving them
// (takesPositional): it becomes the one the instruction checks first.
[[gnu::noinline]] bool adoptCallee(CodeInstr *in, DefNode *def) {
  if (!takesPositional(def, in->hint)) return false;
  in->callee = def;
  return true;
}

// The stack check of CoCallBegin has failed.
[[noreturn, gnu::noinline]] void callsTooDeep(RequestContext *ctx, const CodeInstr *in) {
  stackRanOutAt(ctx, kCallsTooDeep, in->node);
}

// CoCallBegin: opens the call in *s, or false when its definition needs
// the general way.
TNX_RUNNER_INLINE bool beginCall(RequestContext *ctx, CodeInstr *in, Slot *s) {
  // The parser accepts calls of defined names only: the table has the name.
  UserTagTable *tags = ctx->tree;
  assert(tags && in->name < tags->capacity && tags->slots[in->name]);
  DefNode *def = tags->slots[in->name];
  if (__builtin_expect(def != in->callee, 0) && !adoptCallee(in, def)) return false;
  s->call.def = def;
  // openCall, the position read only when the stack has run out.
  if (__builtin_expect(callStackExhausted(ctx), 0)) callsTooDeep(ctx, in);
  s->call.locals = openCheckedCall(ctx);
  return true;
}

// CoCallBound: the call opened in *s with the arguments above it; its value
// replaces it. Out of the runner, whose frame would otherwise hold the
// callee's frame and keep fewer of its own values in registers.
[[gnu::noinline]] void boundCall(RequestContext *ctx, CodeInstr *in, Slot *s) {
  callWithValues(ctx, static_cast<CallNode *>(in->node), s->call.def, s->call.locals, &s[1].value, in->hint,
                 &in->body, &s->value);
}

// What a run returns: its result code; nothing for a Call, whose result
// is the call's value.
template <bool Call>
using RunValue = std::conditional_t<Call, void, int>;

// The runner (below). Call: the unit is the body of the function of the
// call `call`, opened in *out with its arguments above it, which the run
// enters first and leaves last, its value replacing the call in *out; the
// callee's frame is then the runner's own, and the call makes one native
// call where boundCall and a run make two.
// The host variables of a run are its last argument; a Call has none, so
// that its caller passes no constant for them.
template <bool Call, typename... Host>
RunValue<Call> run(RequestContext *ctx, CodeUnit *unit, Slot *out, CodeInstr *call, const Host &...host);

inline const Value &hostOf() { return kNullValue; }
inline const Value &hostOf(const Value &hv) { return hv; }

// The places of the stack a runner that makes a call has in its frame: a
// body that needs more runs the general way.
constexpr size_t kCallStackSlots = 12;

// CoCallBound: the body translated by an earlier call of the same
// definition from here runs in a runner that makes the call itself, when
// it needs no more places than that runner has; any other goes the general
// way (boundCall), which translates it after the
// arguments and defaults.
//
// The call's stack check (CoCallBegin, in the caller's run) left kCallMargin
// above the floor; between the caller's frame and the end of the runner's
// stack there are the caller's frame, its stack (a runner that makes a call
// keeps few places; any other is sent the general way when its stack is
// large) and the runner's frame: far less. So the runner need not check
// that its stack fits, which the general way's run does.
constexpr size_t kCallerStackBytes = kCallMargin / 2;

template <bool Call>
TNX_RUNNER_INLINE void callBound(RequestContext *ctx, CodeInstr *in, Slot *s, size_t callerStackBytes) {
  CodeUnit *unit = in->body;
  if (__builtin_expect(unit && unit->root == s->call.def->body &&
                           static_cast<uint32_t>(unit->stackBytes) <= kCallStackSlots * sizeof(Slot) &&
                           (Call || callerStackBytes <= kCallerStackBytes),
                       1)) {
    run<true>(ctx, unit, s, in);
    return;
  }
  boundCall(ctx, in, s);
}

// The Integer instructions: integerOp when both operands are Integers,
// else the operator's general rules.
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerValue(RequestContext *ctx, const CodeInstr *in, Value *l, const Value *r) {
  if (l->type == TInteger && r->type == TInteger) {
    pairOp<Oper>(ctx, in, l->integer, r->integer, l);
    return;
  }
  *l = applyBinary(ctx, expr(in), *l, *r);
}

// The left operand in top[0], the right one in top[1]; the result in top[0].
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerPair(RequestContext *ctx, const CodeInstr *in, Slot *top) {
  integerValue<Oper>(ctx, in, &top->value, &top[1].value);
}

// The left operand in top[0], the right one the instruction's k.
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerK(RequestContext *ctx, const CodeInstr *in, Slot *top) {
  Value *l = &top->value;
  if (l->type == TInteger) {
    constantOp<Oper>(ctx, in, l->integer, l);
    return;
  }
  *l = applyBinary(ctx, expr(in), *l, *kOf(in));
}

// An L form before an LS form, on its general way, which may end the
// request: the LS form's local, the left operand, is read first.
[[gnu::noinline]] void leftOperandFirst(RequestContext *ctx, TupleData *t, CodeInstr *in) {
  CodeInstr *next = in + 1;
  if (!findLocal(t, next)) undefinedLocal(ctx, next, leftOf(next));
}

// The local `name` as left operand, k as right one, into *out.
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerL(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *out) {
  Field *f = findLocal(t, in);
  if (f && f->value.type == TInteger) {
    constantOp<Oper>(ctx, in, f->value.integer, out);
    return;
  }
  if (in->drop) leftOperandFirst(ctx, t, in);
  localOperatorK(ctx, t, in, out);
}

// <let name = name op k>: an Integer local changed in place; anything else
// as the L form followed by CoLetLocal. Dropped: the D form, which sets no
// position (the other form always sets it).
template <uint32_t Oper, bool Dropped>
TNX_RUNNER_INLINE void integerLet(RequestContext *ctx, TupleData *t, CodeInstr *in) {
  assert(Dropped == (in->drop != 0));
  Field *f = findLocal(t, in);
  if (f && f->value.type == TInteger) {
    int32_t v = constantArithmetic<Oper>(ctx, in, f->value.integer);
    if (!Dropped) ctx->page->position = nodePosition(in->at);
    putIntegerOver(&f->value, v);
    return;
  }
  Value v;
  localOperatorK(ctx, t, in, &v);
  letLocal(ctx, t, in, &v);
}

// A fused Let form whose local is missing or holds no Integer: from now on
// the Let D form it was, which runs now (the BL form after it runs as
// itself). A counter that is no Integer once is seldom one later.
[[gnu::noinline]] CodeInstr *unfuseLet(CodeInstr *in) {
  constexpr int forms = kIntegerComparisons * (kIntegerOperators - kIntegerComparisons);
  int index = in->op - CoAddLetLt;
  if (index >= forms) index -= forms;  // before a BLL form
  in->op = static_cast<uint8_t>(CoAddLetD + index / kIntegerComparisons);
  return in;
}

// A Let D form and the BL form after it on the same local (Locals: the BLL
// form whose left local it is): an Integer local changed in place decides
// the branch at once, with k or with the BLL form's right local where that
// is an Integer at its remembered slot; the instruction to go on with,
// which for any other right local is the BLL form, to decide by itself.
template <uint32_t Oper, uint32_t Comparison, bool Locals>
TNX_RUNNER_INLINE CodeInstr *letThenBranch(RequestContext *ctx, TupleData *t, CodeInstr *in) {
  assert(in->drop && in[1].name == in->name);
  Field *f = findLocal(t, in);
  if (__builtin_expect(!f || f->value.type != TInteger, 0)) return unfuseLet(in);
  int32_t v = constantArithmetic<Oper>(ctx, in, f->value.integer);
  putIntegerOver(&f->value, v);
  CodeInstr *branch = in + 1;
  int32_t k;
  if constexpr (Locals) {
    Field *b;
    if (__builtin_expect(!hintedInteger(t, branch->second.hint, branch->second.name, &b), 0)) return branch;
    k = b->value.integer;
  } else {
    k = branch->branchK;
  }
  return integerTest(Comparison, v, k) ? branch + 1 : jumpTarget(branch, branch->target);
}

// A comparison instruction deciding a condition, the operands in *l and *r:
// Integers compared directly, anything else by the operator's general
// rules into *l, whose value then decides.
template <uint32_t Oper>
TNX_RUNNER_INLINE CodeInstr *integerBranch(RequestContext *ctx, CodeInstr *in, Value *l, const Value *r) {
  if (l->type == TInteger && r->type == TInteger)
    return integerTest(Oper, l->integer, r->integer) ? in + 1 : jumpTarget(in, in->target);
  *l = applyBinary(ctx, expr(in), *l, *r);
  return decideBranch(ctx, in, l);
}

// The BK form: *l compared with k.
template <uint32_t Oper>
TNX_RUNNER_INLINE CodeInstr *constantBranch(RequestContext *ctx, CodeInstr *in, Value *l) {
  if (l->type == TInteger) return integerTest(Oper, l->integer, in->branchK) ? in + 1 : jumpTarget(in, in->target);
  *l = applyBinary(ctx, expr(in), *l, *kOf(in));
  return decideBranch(ctx, in, l);
}

// The BL form by the general rules, into the place above the stack's top,
// which then decides. Out of line, and the place found here, so that the
// runner keeps none at hand.
[[gnu::noinline]] CodeInstr *localBranchSlow(RequestContext *ctx, TupleData *t, CodeInstr *in, Slot *top) {
  Value *spill = &top[1].value;
  localOperatorK(ctx, t, in, spill);
  return decideBranch(ctx, in, spill);
}

// The BL form: the local `name` compared with k; the place above the
// stack's top receives the value when the general rules decide.
template <uint32_t Oper>
TNX_RUNNER_INLINE CodeInstr *localBranch(RequestContext *ctx, TupleData *t, CodeInstr *in, Slot *top) {
  Field *f = findLocal(t, in);
  if (__builtin_expect(f && f->value.type == TInteger, 1))
    return integerTest(Oper, f->value.integer, in->branchK) ? in + 1 : jumpTarget(in, in->target);
  return localBranchSlow(ctx, t, in, top);
}

// letIntegerInto for a local elsewhere, missing, or holding no Integer.
[[gnu::noinline]] void letIntegerSlow(RequestContext *ctx, TupleData *t, CodeInstr *in, int32_t v) {
  Value *cell = localCell(ctx, t, in);
  if (!in->drop) ctx->page->position = nodePosition(in->at);
  storeValue(ctx, cell, makeInteger(v));
}

// <let name = v> for an Integer v, into the field f when `integer` (the
// local at its remembered slot, holding an Integer, as hintedInteger found
// it): written over it. Any other local takes the general way, which may
// make it; the lookup has no call, so that v stays in a register.
// Dropped: the instruction's position store is never read (`drop`, which
// the SLet forms test as they run).
template <bool Dropped>
TNX_RUNNER_INLINE void letIntegerInto(RequestContext *ctx, TupleData *t, CodeInstr *in, bool integer, Field *f,
                                      int32_t v) {
  if (__builtin_expect(!integer, 0)) {
    letIntegerSlow(ctx, t, in, v);
    return;
  }
  if (!Dropped && !in->drop) ctx->page->position = nodePosition(in->at);
  putIntegerOver(&f->value, v);
}

// The fused branch `name arithmetic c comparison k` by the general rules,
// where the local is missing or no Integer: the arithmetic as its L form
// does it, into the place above the stack's top, then the comparison as a
// BK form. The place is found here, so that the runner keeps none at hand.
template <uint32_t Comparison>
[[gnu::noinline]] CodeInstr *fusedBranchSlow(RequestContext *ctx, TupleData *t, CodeInstr *in, Slot *top) {
  Value *spill = &top[1].value;
  const ExprNode *comparison = expr(in);
  const ExprNode *arithmetic = static_cast<const ExprNode *>(comparison->left);
  // The local is missing (which ends the request here) or no Integer.
  localValue(ctx, t, in, arithmetic->left, spill);
  *spill = applyBinary(ctx, arithmetic, *spill, static_cast<const ConstNode *>(arithmetic->right)->value);
  if (spill->type == TInteger)
    return integerTest(Comparison, spill->integer, in->branchK) ? in + 1 : jumpTarget(in, in->target);
  *spill = applyBinary(ctx, comparison, *spill, *kOf(in));
  return decideBranch(ctx, in, spill);
}

// The fused branch: an arithmetic L form compared with k.
template <uint32_t Arithmetic, uint32_t Comparison>
TNX_RUNNER_INLINE CodeInstr *fusedBranch(RequestContext *ctx, TupleData *t, CodeInstr *in, Slot *top) {
  Field *f = findLocal(t, in);
  if (__builtin_expect(!f || f->value.type != TInteger, 0)) return fusedBranchSlow<Comparison>(ctx, t, in, top);
  int32_t v = arithmeticWith<Arithmetic>(ctx, in, in->fused.operand, f->value.integer);
  return integerTest(Comparison, v, in->branchK) ? in + 1 : jumpTarget(in, in->target);
}

// The KLet and SLet forms: the operator on the left operand *l and the right
// one *r, assigned to the local `name`; a result of two Integers goes to
// the local without a stop on the stack.
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerIntoLocal(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *l,
                                        const Value *r) {
  if (l->type == TInteger && r->type == TInteger) {
    int32_t v = integerArithmetic(ctx, expr(in), Oper, l->integer, r->integer);
    Field *f;
    bool integer = hintedInteger(t, in->hint, in->name, &f);
    letIntegerInto<false>(ctx, t, in, integer, f, v);
    return;
  }
  *l = applyBinary(ctx, expr(in), *l, *r);
  letLocal(ctx, t, in, l);
}

// The KLet form: integerIntoLocal with k, the instruction's, as the right
// operand; Dropped, its D form.
template <uint32_t Oper, bool Dropped>
TNX_RUNNER_INLINE void integerKIntoLocal(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *l) {
  assert(Dropped == (in->drop != 0));
  if (l->type == TInteger) {
    int32_t v = constantArithmetic<Oper>(ctx, in, l->integer);
    Field *f;
    bool integer = hintedInteger(t, in->hint, in->name, &f);
    letIntegerInto<Dropped>(ctx, t, in, integer, f, v);
    return;
  }
  *l = applyBinary(ctx, expr(in), *l, *kOf(in));
  letLocal(ctx, t, in, l);
}

// The LL forms' operands by the general rules, into *out: the left local,
// then the right one.
[[gnu::noinline]] void localsOperator(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *out) {
  Value l, r;
  localValue(ctx, t, in, leftOf(in), &l);
  Field *f = findSecond(t, in);
  if (!f) undefinedName(ctx, in->second.name, expr(in)->right);
  copyCleared(&r, &f->value);
  *out = applyBinary(ctx, expr(in), l, r);
}

// The LL form: the locals `name` and `second` as operands, into *out.
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerLL(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *out) {
  Field *a, *b;
  if (hintedInteger(t, in->hint, in->name, &a) && hintedInteger(t, in->second.hint, in->second.name, &b)) {
    pairOp<Oper>(ctx, in, a->value.integer, b->value.integer, out);
    return;
  }
  localsOperator(ctx, t, in, out);
}

// The BLL form: the locals compared; *spill receives the value when the
// general rules decide.
template <uint32_t Oper>
TNX_RUNNER_INLINE CodeInstr *localsBranch(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *spill) {
  Field *a, *b;
  if (hintedInteger(t, in->hint, in->name, &a) && hintedInteger(t, in->second.hint, in->second.name, &b))
    return integerTest(Oper, a->value.integer, b->value.integer) ? in + 1 : jumpTarget(in, in->target);
  localsOperator(ctx, t, in, spill);
  return decideBranch(ctx, in, spill);
}

// The LS forms' operands by the general rules, the right one in *top,
// which receives the result.
[[gnu::noinline]] void localStackOperator(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *top) {
  Value l;
  localValue(ctx, t, in, leftOf(in), &l);
  *top = applyBinary(ctx, expr(in), l, *top);
}

// The LS form: the local `name` as left operand, the value in *top as right
// one; the result replaces it.
template <uint32_t Oper>
TNX_RUNNER_INLINE void integerLS(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *top) {
  Field *a = findLocal(t, in);
  if (a && a->value.type == TInteger && top->type == TInteger) {
    pairOp<Oper>(ctx, in, a->value.integer, top->integer, top);
    return;
  }
  localStackOperator(ctx, t, in, top);
}

// The LLK form by the general rules: the left local, then the inner
// operator as its L form does it, then the outer one, into *out.
template <uint32_t Outer, uint32_t Inner>
[[gnu::noinline]] void scaledLocalSlow(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *out) {
  const ExprNode *outer = expr(in);
  const ExprNode *inner = static_cast<const ExprNode *>(outer->right);
  Value l, r;
  localValue(ctx, t, in, outer->left, &l);
  Field *f = findSecond(t, in);
  if (!f) undefinedName(ctx, in->second.name, inner->left);
  if (f->value.type == TInteger) {
    putSmall(&r, TInteger, static_cast<uint32_t>(arithmeticWith<Inner>(ctx, in, in->target, f->value.integer)));
  } else {
    copyCleared(&r, &f->value);
    r = applyBinary(ctx, inner, r, static_cast<const ConstNode *>(inner->right)->value);
  }
  if (l.type == TInteger && r.type == TInteger) {
    putSmall(out, TInteger, static_cast<uint32_t>(integerArithmetic(ctx, outer, Outer, l.integer, r.integer)));
    return;
  }
  *out = applyBinary(ctx, outer, l, r);
}

// The LLK form: `name outer (second inner k)`, into *out.
template <uint32_t Outer, uint32_t Inner>
TNX_RUNNER_INLINE void scaledLocal(RequestContext *ctx, TupleData *t, CodeInstr *in, Value *out) {
  Field *a, *b;
  if (__builtin_expect(
          !hintedInteger(t, in->hint, in->name, &a) || !hintedInteger(t, in->second.hint, in->second.name, &b), 0)) {
    scaledLocalSlow<Outer, Inner>(ctx, t, in, out);
    return;
  }
  int32_t v = arithmeticWith<Inner>(ctx, in, in->target, b->value.integer);
  putSmall(out, TInteger, static_cast<uint32_t>(integerArithmetic(ctx, expr(in), Outer, a->value.integer, v)));
}

// Whether the <return> of `v` that ends a run making a call can hand `v`
// over directly: neither it nor the frame's return value `cell` holds
// storage, so storing it into the cell and moving it out of there would
// copy it and drop nothing.
TNX_RUNNER_INLINE bool returnDirectly(const Value *cell, const Value *v) {
  static_assert((TString | TTuple) == 7 && TInteger == 2, "the types with storage come last");
  return (v->type | cell->type) < TString;
}

// Nothing: the frame a run that makes no call has in place of the callee's.
struct NoFrame {};

// Runs the unit from its first instruction. Expressions end at CoEnd with
// their value in *out; lists at CoExit with their result code (a Call
// returns nothing: the call's value goes to *out).
template <bool Call, typename... Host>
RunValue<Call> run(RequestContext *ctx, CodeUnit *unit, Slot *out, CodeInstr *call, const Host &...host) {
  static_assert(sizeof...(Host) == (Call ? 0 : 1), "a Call has no host variables, any other run has");
  // A body runs with no host variables: a constant, not a place to keep.
  const Value &hv = hostOf(host...);
  // The callee's frame, entered before anything of the body runs, as the
  // general way enters it before it runs the body.
  [[maybe_unused]] std::conditional_t<Call, Frame, NoFrame> callee;
  // Read before the frame's stores, which the compiler cannot tell apart
  // from the unit and the call's slot.
  CodeInstr *in = unit->code;
  // The frame stays current at every instruction boundary of this run, and
  // its locals keep their tuple body (only the field array moves).
  TupleData *locals;
  if constexpr (Call)
    locals = out->call.locals;
  else
    locals = ctx->scopes->currentFrame->locals.tuple;
  int result = RunContinue;
  if constexpr (Call)
    enterBoundCall(ctx, static_cast<CallNode *>(call->node), out->call.def, locals, &out[1].value,
                   call->hint, &callee);
  // The stack lives in this frame; its size is known from the translation.
  // A Call's fits (callBound).
  size_t bytes = static_cast<uint32_t>(unit->stackBytes);
  if constexpr (Call) {
    assert(!ctx->scopes->stackFloor ||
           reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - bytes >= ctx->scopes->stackFloor);
  } else {
    if (__builtin_expect(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - bytes <
                             ctx->scopes->stackFloor,
                         0))
      stackRanOutAt(ctx, kExpressionTooDeep, unit->root);
  }
  // A Call's body needs few places (callBound sees to it): they are the
  // frame's own, and the run allocates nothing of its own size.
  [[maybe_unused]] std::conditional_t<Call, Slot[kCallStackSlots], NoFrame> callStack;
  Slot *stack;
  if constexpr (Call) {
    assert(bytes <= sizeof callStack);
    stack = callStack;
  } else {
    stack = static_cast<Slot *>(__builtin_alloca(bytes));
  }
  Slot *top = stack;  // the topmost slot in use; stack[0] stays unused
  // The run's end: a Call leaves the call with the result.
#define RUN_RETURN(r)                                            \
  do {                                                           \
    if constexpr (Call) {                                        \
      leaveBoundCall(ctx, &callee, locals, (r), &callee.returnValue, &out->value); \
      return;                                                    \
    } else {                                                     \
      return (r);                                                \
    }                                                            \
  } while (0)
  static const void *const labels[] = {
      &&L_CoConst,
      &&L_CoEmptyTuple,
      &&L_CoLocal,
      &&L_CoName,
      &&L_CoBinary,
      &&L_CoBinaryK,
      &&L_CoLocalK,
      &&L_CoUnary,
      &&L_CoCopy,
      &&L_CoIndex,
      &&L_CoSelect,
      &&L_CoAssignLocal,
      &&L_CoStore,
      &&L_CoBuiltin,
      &&L_CoCall,
      &&L_CoCallBegin,
      &&L_CoOwn,
      &&L_CoCallBound,
      &&L_CoCellName,
      &&L_CoCellSelect,
      &&L_CoCellIndex,
      &&L_CoNotAssignable,
      &&L_CoBadCell,
      &&L_CoDrop,
      &&L_CoOutput,
      &&L_CoText,
      &&L_CoTest,
      &&L_CoCheck,
      &&L_CoJump,
      &&L_CoListEnd,
      &&L_CoIfEmpty,
      &&L_CoStatement,
      &&L_CoBreak,
      &&L_CoReturn,
      &&L_CoReturnValue,
      &&L_CoReturnValueExit,
      &&L_CoReturnAtExit,
      &&L_CoUnwind,
      &&L_CoAt,
      &&L_CoExit,
      &&L_CoEnd,
      &&L_CoLoopEnd,
      &&L_CoLetLocal,
      &&L_CoOutputLocal,
      &&L_CoAppendOpen,
      &&L_CoAppendPiece,
      &&L_CoAppendClose,
#define TNX_CODE_FORM(name, op) &&L_Co##name,
      TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##K,
      TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##L,
      TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##Let,
      TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##KLet,
      TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##SLet,
      TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##LetD,
      TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##KLetD,
      TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##B,
      TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##BK,
      TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##BL,
      TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##LL,
      TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##LS,
      TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) &&L_Co##name##BLL,
      TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op, comparison, cop) &&L_Co##name##comparison##BL,
      TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op, inner, iop) &&L_Co##name##inner##LLK,
      TNX_ARITHMETIC_PAIRS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op, comparison, cop) &&L_Co##name##Let##comparison,
      TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op, comparison, cop) &&L_Co##name##Let##comparison##LL,
      TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  };
  static_assert(sizeof labels / sizeof labels[0] == kCodeOps, "one label per instruction");
  // Each instruction ends by going to the next one's label directly.
#define NEXT goto *labels[in->op]
  NEXT;
    L_CoConst:
        (++top)->value = static_cast<const ConstNode *>(in->node)->value;
        in++;
        NEXT;
    L_CoEmptyTuple:
        newTuple(ctx, &(++top)->value);
        in++;
        NEXT;
    L_CoLocal:
        pushLocal(ctx, locals, in, ++top);
        in++;
        NEXT;
    L_CoName:
        variableValue(ctx, in, &(++top)->value);
        in++;
        NEXT;
    L_CoBinary:
        top--;
        binaryInto(ctx, in, &top->value, &top[1].value);
        in++;
        NEXT;
    L_CoBinaryK:
        binaryInto(ctx, in, &top->value, kOf(in));
        in++;
        NEXT;
    L_CoLocalK:
        localOperatorK(ctx, locals, in, &(++top)->value);
        in++;
        NEXT;
    L_CoUnary:
        unaryInto(ctx, in, &top->value);
        in++;
        NEXT;
    L_CoCopy:
        if (!(top->value.flags & TEMPORARY)) ownedCopy(ctx, &top->value);
        in++;
        NEXT;
    L_CoIndex:
        top--;
        indexInto(ctx, in, &top->value, &top[1].value);
        in++;
        NEXT;
    L_CoSelect:
        selectInto(ctx, in, top);
        in++;
        NEXT;
    L_CoAssignLocal:
        assignLocal(ctx, locals, in, top);
        in++;
        NEXT;
    L_CoOutputLocal:
        pushLocal(ctx, locals, in, top + 1);
        outputInto(ctx, &top[1].value);
        in++;
        NEXT;
    L_CoLetLocal:
        letLocal(ctx, locals, in, &top->value);
        top--;
        in++;
        NEXT;
    L_CoAppendOpen:
        if (!startAppend(ctx, locals, in, &top[1].value)) {
          // A local that holds no text here (a sum, a count) is most likely
          // never a text: from now on this place jumps straight to the
          // ordinary translation, which is right for every type.
          in->op = CoJump;
          in = jumpTarget(in, in->target);
          NEXT;
        }
        top++;
        in++;
        NEXT;
    L_CoAppendPiece:
        top--;
        appendPiece(ctx, expr(in), &findLocal(locals, in)->value, &top->value, top[1].value);
        in++;
        NEXT;
    L_CoAppendClose:
        endAppend(ctx, locals, in, &top->value);
        top--;
        in++;
        NEXT;
    L_CoLoopEnd:
        ctx->page->position = NoPosition;
        in = jumpTarget(in, in->target);
        NEXT;
#define TNX_CODE_FORM(name, oper)               \
  L_Co##name:                                   \
    top--;                                      \
    integerPair<oper>(ctx, in, top);            \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##K:                                \
    integerK<oper>(ctx, in, top);               \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##L:                                \
    integerL<oper>(ctx, locals, in, &(++top)->value); \
    in++;                                       \
    NEXT;
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, oper)               \
  L_Co##name##Let:                              \
    integerLet<oper, false>(ctx, locals, in);   \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##LetD:                             \
    integerLet<oper, true>(ctx, locals, in);    \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##KLet:                             \
    integerKIntoLocal<oper, false>(ctx, locals, in, &top->value); \
    top--;                                      \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##KLetD:                            \
    integerKIntoLocal<oper, true>(ctx, locals, in, &top->value); \
    top--;                                      \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##SLet:                             \
    top -= 2;                                   \
    integerIntoLocal<oper>(ctx, locals, in, &top[1].value, &top[2].value); \
    in++;                                       \
    NEXT;
  TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, oper)               \
  L_Co##name##B:                                \
    top -= 2;                                   \
    in = integerBranch<oper>(ctx, in, &top[1].value, &top[2].value); \
    NEXT;                                       \
  L_Co##name##BK:                               \
    top--;                                      \
    in = constantBranch<oper>(ctx, in, &top[1].value);         \
    NEXT;                                       \
  L_Co##name##BL:                               \
    in = localBranch<oper>(ctx, locals, in, top); \
    NEXT;                                       \
  L_Co##name##BLL:                              \
    in = localsBranch<oper>(ctx, locals, in, &top[1].value); \
    NEXT;
  TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, oper)               \
  L_Co##name##LL:                               \
    integerLL<oper>(ctx, locals, in, &(++top)->value); \
    in++;                                       \
    NEXT;                                       \
  L_Co##name##LS:                               \
    integerLS<oper>(ctx, locals, in, &top->value); \
    in++;                                       \
    NEXT;
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, oper, comparison, coper) \
  L_Co##name##comparison##BL:                        \
    in = fusedBranch<oper, coper>(ctx, locals, in, top); \
    NEXT;
  TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, oper, inner, ioper) \
  L_Co##name##inner##LLK:                       \
    scaledLocal<oper, ioper>(ctx, locals, in, &(++top)->value); \
    in++;                                       \
    NEXT;
  TNX_ARITHMETIC_PAIRS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, oper, comparison, coper) \
  L_Co##name##Let##comparison:                       \
    in = letThenBranch<oper, coper, false>(ctx, locals, in); \
    NEXT;                                             \
  L_Co##name##Let##comparison##LL:                   \
    in = letThenBranch<oper, coper, true>(ctx, locals, in); \
    NEXT;
  TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
    L_CoStore:
        top = storeInCell(ctx, in, top);
        in++;
        NEXT;
    L_CoBuiltin:
        builtinInto(ctx, in, &(++top)->value);
        in++;
        NEXT;
    L_CoCall:
        functionValue(ctx, static_cast<CallNode *>(in->node), &(++top)->value);
        in++;
        NEXT;
    L_CoCallBegin:
        if (!beginCall(ctx, in, top + 1)) {
          in = jumpTarget(in, in->target);
          NEXT;
        }
        top++;
        in++;
        NEXT;
    L_CoOwn:
        if ((top->value.type == TString || top->value.type == TTuple) && !(top->value.flags & TEMPORARY))
          ownedCopy(ctx, &top->value);
        in++;
        NEXT;
    L_CoCallBound:
        top -= in->hint;
        callBound<Call>(ctx, in, top, bytes);
        // Past the general way's CoCall, which always follows.
        assert(jumpTarget(in, in->target) == in + 2);
        in += 2;
        NEXT;
    L_CoCellName:
        if (in->name <= predefined.serverLast) {
          (++top)->cell = nameCell(ctx, static_cast<NameNode *>(in->node));
        } else {
          (++top)->cell = localCell(ctx, locals, in);
          ctx->page->position = nodePosition(in->at);
        }
        in++;
        NEXT;
    L_CoCellSelect:
        top->cell = selectCell(ctx, static_cast<SelectNode *>(in->node), *top->cell);
        in++;
        NEXT;
    L_CoCellIndex:
        top--;
        top->cell = indexCell(ctx, static_cast<ExprNode *>(in->node), top->value, *top[1].cell);
        in++;
        NEXT;
    L_CoNotAssignable:
        notAssignable(ctx, in->node);
    L_CoBadCell:
        internalError(ctx, "evallvalue: Internal error: not a valid expression tag '", in->node->kind);
    L_CoDrop:
        dropValue(ctx, &top->value);
        top--;
        in++;
        NEXT;
    L_CoOutput:
        outputInto(ctx, &top->value);
        top--;
        in++;
        NEXT;
    L_CoText:
        writePageText(ctx, static_cast<TextNode *>(in->node));
        in++;
        NEXT;
    L_CoTest:
        top--;
        in = decide(ctx, in, &top[1].value);
        NEXT;
    L_CoCheck:
        top--;
        if (top[1].value.type != TBoolean) conditionFailed(ctx, in->node, &top[1].value);
        in++;
        NEXT;
    L_CoJump:
        in = jumpTarget(in, in->target);
        NEXT;
    L_CoListEnd:
        ctx->page->position = NoPosition;
        in++;
        NEXT;
    L_CoIfEmpty:
        in = ifEmptyFilled(ctx, static_cast<IfEmptyNode *>(in->node)) ? jumpTarget(in, in->target) : in + 1;
        NEXT;
    L_CoStatement: {
        int r = runStatement(ctx, in->node, hv);
        if (r == RunContinue) {
          in++;
          NEXT;
        }
        result = r;
        in = jumpTarget(in, r == RunBreak ? in->target : in->hint);
        NEXT;
      }
    L_CoBreak:
        result = RunBreak;
        in = jumpTarget(in, in->target);
        NEXT;
    L_CoReturn:
        ctx->page->position = nodePosition(in->node);
        result = RunReturn;
        in = jumpTarget(in, in->target);
        NEXT;
    L_CoReturnAtExit:
        ctx->page->position = nodePosition(in->node);
        // and on as CoReturnValueExit
    L_CoReturnValueExit:
        if constexpr (Call) {
          if (returnDirectly(&callee.returnValue, &top->value)) {
            leaveBoundCall(ctx, &callee, locals, RunReturnValue, &top->value, &out->value);
            return;
          }
          storeLocal(ctx, &callee.returnValue, &top->value);
        } else {
          returnInto(ctx, &top->value);
        }
        assert(top == stack + 1);
        RUN_RETURN(RunReturnValue);
    L_CoReturnValue:
        returnInto(ctx, &top->value);
        top--;
        result = RunReturnValue;
        in = jumpTarget(in, in->target);
        NEXT;
    L_CoUnwind:
        result = RunContinue;
        in++;
        NEXT;
    L_CoAt:
        ctx->page->position = nodePosition(in->node);
        in++;
        NEXT;
    L_CoExit:
        assert(top == stack);
        RUN_RETURN(result);
    L_CoEnd:
        assert(top == stack + 1);
        if constexpr (Call) {
          assert(false);  // a body is a list
          return;
        } else {
          *out = *top;
          return RunContinue;
        }
#undef NEXT
#undef RUN_RETURN
}

}  // namespace

int runListCode(RequestContext *ctx, CodeUnit *unit, const Value &hv) {
  checkStackAt(ctx, kTagsTooDeep, unit->root);
  return run<false>(ctx, unit, nullptr, nullptr, hv);
}

int runBodyCode(RequestContext *ctx, CodeUnit *unit) { return run<false>(ctx, unit, nullptr, nullptr, kNullValue); }

Value runValueCode(RequestContext *ctx, CodeUnit *unit) {
  Slot out;
  run<false>(ctx, unit, &out, nullptr, kNullValue);
  return out.value;
}

Value *runCellCode(RequestContext *ctx, CodeUnit *unit) {
  Slot out;
  run<false>(ctx, unit, &out, nullptr, kNullValue);
  return out.cell;
}
