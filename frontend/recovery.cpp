// Error recovery of the parser.
//
// On a syntax error the parser reports the error and the tokens it could
// have taken, drops input up to a token that some configuration on the way
// to acceptance can take (the restart set), and then repairs: it follows the
// continuation tokens of the tables, inserting the ones that are shifted,
// until the lookahead fits. Following the continuations always reaches
// acceptance, and the end of input is in every restart set, so recovery
// always ends.
#include <cassert>

#include "errors/messages.h"
#include "frontend/dynarray.h"
#include "frontend/parserstate.h"
#include "frontend/scanattr.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/usertags.h"
#include "runtime/context.h"
#include "runtime/memory.h"

namespace {

// States an empty-rule chain may push above the real stack while a shift is
// simulated; the grammar's chains are a few states long.
constexpr int kOverlay = 64;

// Makes the two token sets at the first error of a parse.
void makeSets(Parser *p) {
  if (p->setsMade) return;
  makeSet(p->ctx, &p->acceptable, kParseTokens - 1);
  makeSet(p->ctx, &p->restart, kParseTokens - 1);
  p->setsMade = true;
}

// Adds the tokens acceptable in the configuration states[0..top] to the set.
void addAcceptable(const int16_t *states, long top, BitSet *set) {
  for (int t = 0; t < kParseTokens; t++)
    if (canShift(states, top, t)) include(set, static_cast<unsigned>(t));
}

// A copy of the state stack for simulations that must not touch the parser's.
struct StackCopy {
  int16_t *states;
  long capacity;
  long top;
};

// Copies the parser's state stack, with room for the continuation path.
void copyStack(Parser *p, StackCopy *c) {
  c->capacity = p->top + 1 + kOverlay;
  makeArray(p->ctx, reinterpret_cast<void **>(&c->states), &c->capacity, sizeof(int16_t));
  for (long i = 0; i <= p->top; i++) c->states[i] = p->states[i];
  c->top = p->top;
}

// Shift and reduce on the copy.
void pushCopy(RequestContext *ctx, StackCopy *c, int state) {
  if (c->top + 1 >= c->capacity)
    extendArray(ctx, reinterpret_cast<void **>(&c->states), &c->capacity, sizeof(int16_t));
  c->states[++c->top] = static_cast<int16_t>(state);
}

void reduceCopy(RequestContext *ctx, StackCopy *c, int rule) {
  const ParseRule &r = kParseRule[rule];
  c->top -= r.length;
  assert(c->top >= 0);
  pushCopy(ctx, c, kParseGoto[c->states[c->top] * kParseNonterminals + r.lhs]);
}

// The union of the acceptable tokens of every configuration met while the
// continuation tokens are followed from the current one to acceptance.
void computeRestartSet(Parser *p) {
  assignEmpty(&p->restart);
  StackCopy c;
  copyStack(p, &c);
  // Every step shifts or reduces along a path to acceptance that the table
  // generator checked; the bound only guards against broken tables.
  for (long steps = 0; steps < 1000000; steps++) {
    addAcceptable(c.states, c.top, &p->restart);
    int state = c.states[c.top];
    int token = kParseContinuation[state];
    int16_t a = parseAction(state, token);
    if (a == kParseAccept || a == 0) {
      assert(a == kParseAccept);
      break;
    }
    if (a > 0)
      pushCopy(p->ctx, &c, a - 1);
    else
      reduceCopy(p->ctx, &c, -a);
  }
  include(&p->restart, TokEndOfFile);
  releaseArray(p->ctx, reinterpret_cast<void **>(&c.states), &c.capacity, sizeof(int16_t));
}

// Records the "expected tokens" message for the current configuration.
void reportExpected(Parser *p) {
  assignEmpty(&p->acceptable);
  addAcceptable(p->states, p->top, &p->acceptable);
  int codes[kParseTokens];
  int count = 0;
  while (!isEmpty(&p->acceptable)) codes[count++] = static_cast<int>(extract(&p->acceptable));
  recordExpectedTokens(p->ctx, valuePosition(p->la), codes, count);
}

// Inserts the token in front of the lookahead and shifts it to `state`.
void insertToken(Parser *p, int token, int state) {
  RequestContext *ctx = p->ctx;
  recordCodedInfo(ctx, CodeTokenInserted, SevRepair, p->la.word, p->la.file,
                  infoText(kTokenNames[token]));
  p->source->defaultAttribute(ctx, p->source->state, token);
  StackValue inserted{};
  tokenValue(ctx->scanBuffer, token, &inserted);
  inserted.word = p->la.word;
  inserted.file = p->la.file;
  pushState(p, state, inserted);
  if (token != TokGreater) return;
  // The inserted ">" closes the tag the lookahead was scanned in: what
  // follows is page text, and the lookahead itself becomes a blank of it.
  p->source->textMode(ctx, p->source->state);
  if (ctx->errors->marking) recordMark(ctx, MarkTagEnd, p->la.word, p->la.file, 0);
  if (p->lookahead == TokEndOfFile) return;
  StackValue blank = p->la;
  blank.token = TokHTMLText;
  blank.node = makeTextNode(ctx, " ", 1, valuePosition(p->la));
  p->lookahead = TokHTMLText;
  p->la = blank;
}

}  // namespace

bool canShift(const int16_t *states, long top, int token) {
  // Reductions pop the real stack (through `base`) and push onto a small
  // overlay, so the parser's stack is never copied or changed.
  int16_t overlay[kOverlay];
  int pushed = 0;
  long base = top;
  int state = states[top];
  for (;;) {
    int16_t a = parseAction(state, token);
    if (a == 0) return false;
    if (a > 0 || a == kParseAccept) return true;
    const ParseRule &r = kParseRule[-a];
    int length = r.length;
    if (length <= pushed) {
      pushed -= length;
    } else {
      base -= length - pushed;
      pushed = 0;
    }
    assert(base >= 0);
    int below = pushed ? overlay[pushed - 1] : states[base];
    state = kParseGoto[below * kParseNonterminals + r.lhs];
    if (pushed == kOverlay) return false;
    overlay[pushed++] = static_cast<int16_t>(state);
  }
}

void recoverFromError(Parser *p) {
  RequestContext *ctx = p->ctx;
  makeSets(p);
  if (!p->repairing) {
    p->errors++;
    recordCoded(ctx, CodeSyntaxError, SevError, p->la.word, p->la.file);
    reportExpected(p);
    computeRestartSet(p);
    bool dropped = false;
    while (!contains(&p->restart, static_cast<unsigned>(p->lookahead))) {
      readToken(p);
      dropped = true;
    }
    if (dropped) recordCoded(ctx, CodeRestartPoint, SevInfo, p->la.word, p->la.file);
    p->repairing = true;
  }
  // Follow the continuations until the lookahead can be shifted. The path is
  // the one the restart set was computed along, so the lookahead fits on it.
  while (!canShift(p->states, p->top, p->lookahead)) {
    int state = p->states[p->top];
    int token = kParseContinuation[state];
    int16_t a = parseAction(state, token);
    if (a == kParseAccept) {
      // Only reachable if the lookahead was not on the path: drop it.
      assert(!"continuation reached acceptance before the lookahead fit");
      readToken(p);
      continue;
    }
    assert(a != 0);
    if (a > 0)
      insertToken(p, token, a - 1);
    else
      reduceRule(p, -a);
  }
}

void releaseRecovery(Parser *p) {
  if (!p->setsMade) return;
  releaseSet(p->ctx, &p->acceptable);
  releaseSet(p->ctx, &p->restart);
  p->setsMade = false;
}
