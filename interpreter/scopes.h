// Variable scopes: one frame per running call, the page frame at the bottom.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "base/context.h"
#include "base/idents.h"
#include "base/positions.h"
#include "base/value.h"

struct Node;
struct DefNode;
struct CodeState;
struct CodeUnit;

// Result codes of running a statement or a statement list.
enum RunResult : int {
  RunContinue = 0,     // go on with the next statement
  RunBreak = 1,        // <break> ran
  RunReturn = 2,       // <return> without a value ran
  RunReturnValue = 3,  // <return> with a value ran; see the frame's returnValue
};

constexpr int kMaxOutputParameters = 10;

// One variable scope. Frames of calls live on the native stack of the call
// that made them; the page frame lives in the scope state.
struct Frame {
  Position position;       // the call that made the frame; none for the page
  DefNode *definition;     // definition being run, or null
  int status;              // result left by a <return> inside an environment body
  Value locals;            // Tuple: the local variables
  Node *bodyForCallee;     // body of the environment called last from here
  Frame *parent;           // the caller's frame
  Frame *savedCurrent;     // current again when this frame ends
  int outputCount;         // output parameters of the call (<= 10)
  Value returnValue;       // set by <return expression>
  Identifier outputNames[kMaxOutputParameters];  // callee-side names
  Node *outputTargets[kMaxOutputParameters];     // caller's receiving expressions
};

// Locals tuples of ended calls kept, emptied, for the calls after them: a
// recursion this deep makes no tuple per call.
constexpr size_t kSpareLocals = 64;

// What calls of a definition need to know of it, kept after its first call
// (definition nodes live until the request ends).
struct DefRecord {
  DefNode *definition;  // null: the record is free
  CodeUnit *body;       // the body's translation once a call ran it, or null
  bool distinct;        // all declarations are value parameters of distinct names
};

// Records kept, by the definition's address: a page's call-heavy code uses
// few definitions.
constexpr int kDefRecords = 64;

struct ScopeState {
  Frame pageFrame;
  Frame *currentFrame;  // names resolve in its locals
  // Native stack the interpreter runs on: the lowest address its recursive
  // walks may reach before they stop with an error. 0 means the stack is not
  // watched (tests on the main thread).
  uintptr_t stackFloor;
  // The lowest address a call may start from (kCallMargin above the floor),
  // kept so that a call's check is one compare; 0 when unwatched. Both are
  // set by setStackFloor.
  uintptr_t callFloor;
  int debugAllowed;  // -1 not yet asked, else 0/1: cached for tracing
  size_t spareCount;                 // tuples in spareLocals (a word: it indexes them)
  TupleData *spareLocals[kSpareLocals];  // empty, each held by nothing else
  CodeState *code;   // the translations of the page's lists and expressions
  DefRecord defRecords[kDefRecords];
};

// The locals tuple names resolve in.
inline Value currentLocals(RequestContext *ctx) { return ctx->scopes->currentFrame->locals; }

// The scope state with the page frame (an empty locals tuple) current.
void beginScopes(RequestContext *ctx);
// Releases the page frame's locals and return value.
void closeScopes(RequestContext *ctx);

// A new empty locals tuple, for a call when no ended call left one. It has
// room for three fields (makeEmptyTuple), which binding one or two
// arguments counts on.
Value newFrameLocals(RequestContext *ctx);

// Releases the values with storage of the fields from `f` to `end` (not
// included) of a locals tuple that nothing but its frame holds, so that no
// field holds the tuple and releasing one cannot change it.
void releaseFieldValues(RequestContext *ctx, Field *f, Field *end);

// Gives the empty locals tuple `t` room for `count` fields, as appending
// them one by one would: the capacity the growth of appendField reaches.
void growFrameLocals(RequestContext *ctx, TupleData *t, uint32_t count);

// Whether the value holds storage (a text or a tuple): the two types that
// come last, so one compare.
inline bool holdsStorage(const Value &v) {
  static_assert(TString == 5 && TTuple == 6, "the types with storage come last");
  return v.type >= TString;
}

// An empty locals tuple for the frame of a new call: one an ended call left,
// or a new one; its body, held by the frame alone. Inline, as
// giveFrameLocals: both run for every call.
inline TupleData *takeFrameLocals(RequestContext *ctx) {
  ScopeState *s = ctx->scopes;
  if (s->spareCount == 0) return newFrameLocals(ctx).tuple;
  TupleData *t = s->spareLocals[--s->spareCount];
  assert(t->count == 0 && t->refCount == 1);
  return t;
}

// The locals of an ended call: when nothing else holds the tuple it is
// emptied and kept for the next call (its storage was charged when it was
// made and is reused as it is); otherwise it is released. Either way the
// value is left pointing at the tuple, as releaseValue leaves it: the frame
// ends with the call.
// `t` is the body of *locals, where the caller has it at hand.
inline void giveFrameLocals(RequestContext *ctx, Value *locals, TupleData *t) {
  ScopeState *s = ctx->scopes;
  assert(locals->type == TTuple && locals->tuple == t);
  if (__builtin_expect(t->refCount != 1 || s->spareCount == kSpareLocals, 0)) {
    releaseValue(ctx, locals);
    return;
  }
  // clearTuple, the fields with storage released out of line: the scan
  // then keeps its values in registers.
  // Counted down, so that the end is not computed first.
  Field *f = t->fields;
  for (int32_t n = t->count; n > 0; n--, f++) {
    if (__builtin_expect(holdsStorage(f->value), 0)) {
      releaseFieldValues(ctx, f, f + n);
      break;
    }
  }
  t->count = 0;
  s->spareLocals[s->spareCount++] = t;
}

inline void giveFrameLocals(RequestContext *ctx, Value *locals) { giveFrameLocals(ctx, locals, locals->tuple); }
