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
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/parserstate.h"
#include "frontend/scanattr.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/usertags.h"

namespace {

// States an empty-rule chain may push above the real stack while a shift is
// simulated; the grammar's chains are a few states long.
constexpr int kOverlay = 64;

// Syntax errors recovered from with a restart set of their own; see
// recoverFromError.
constexpr int kMaxRecoveries = 200;

// Makes the two token sets at the first error of a parse, and the empty
// memory of restart sets.
void makeSets(Parser *p) {
  if (p->setsMade) return;
  makeSet(p->ctx, &p->acceptable, kParseTokens - 1);
  makeSet(p->ctx, &p->restart, kParseTokens - 1);
  p->memo = RestartMemo{};
  p->memo.stackTop = -1;
  p->memo.highest = -1;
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

inline bool inMask(const TokenMask &m, int t) { return (m.word[t >> 6] >> (t & 63)) & 1u; }
inline void addToMask(TokenMask *m, int t) { m->word[t >> 6] |= uint64_t{1} << (t & 63); }
inline void joinMask(TokenMask *m, const TokenMask &o) {
  m->word[0] |= o.word[0];
  m->word[1] |= o.word[1];
}

// Adds the tokens acceptable in the configuration states[0..top] to the mask
// (a token already in it needs no test).
void addAcceptableMask(const int16_t *states, long top, TokenMask *m) {
  for (int t = 0; t < kParseTokens; t++)
    if (!inMask(*m, t) && canShift(states, top, t)) addToMask(m, t);
}

// Makes room for memo entries up to depth j.
void reserveMemo(RequestContext *ctx, RestartMemo *m, long j) {
  while (j >= m->capacity) {
    long old = m->capacity;
    if (old == 0) {
      long n = 64, k = 64;
      makeArray(ctx, reinterpret_cast<void **>(&m->above), &n, sizeof(int16_t));
      makeArray(ctx, reinterpret_cast<void **>(&m->sets), &k, sizeof(TokenMask));
      m->capacity = n < k ? n : k;
    } else {
      long n = old, k = old;
      extendArray(ctx, reinterpret_cast<void **>(&m->above), &n, sizeof(int16_t));
      extendArray(ctx, reinterpret_cast<void **>(&m->sets), &k, sizeof(TokenMask));
      m->capacity = n < k ? n : k;
    }
    for (long i = old; i < m->capacity; i++) m->above[i] = -1;
  }
}

// Makes room for n entries in the array of *capacity entries of `size`
// bytes, keeping its contents.
void reserveStates(RequestContext *ctx, int16_t **array, long *capacity, long n) {
  if (*capacity == 0) {
    long k = n;
    makeArray(ctx, reinterpret_cast<void **>(array), &k, sizeof(int16_t));
    *capacity = k;
  }
  while (*capacity < n) extendArray(ctx, reinterpret_cast<void **>(array), capacity, sizeof(int16_t));
}

// The number of leading entries that a[0..n) and b[0..n) share.
long sharedPrefix(const int16_t *a, const int16_t *b, long n) {
  long i = 0;
  // Blocks first: the stacks of a deep page share thousands of entries.
  constexpr long kBlock = 64;
  while (i + kBlock <= n && memcmp(a + i, b + i, kBlock * sizeof(int16_t)) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) i++;
  return i;
}

#ifndef NDEBUG
// The union along the whole continuation path from states[0..top], walked
// without the memo; for checking the memo in builds with assertions, for
// stacks and paths short enough for a copy in a local array (false for
// the others).
bool plainRestartUnion(RequestContext *ctx, const int16_t *states, long top, TokenMask *out) {
  constexpr long kRoom = 4096;
  int16_t copy[kRoom];
  // Each step pushes at most one state: the copy never needs to grow.
  long limit = kRoom - top - 2;
  if (limit < 1) return false;
  StackCopy c{copy, kRoom, top};
  for (long i = 0; i <= top; i++) c.states[i] = states[i];
  *out = TokenMask{};
  bool done = false;
  for (long steps = 0; steps < limit; steps++) {
    addAcceptableMask(c.states, c.top, out);
    int state = c.states[c.top];
    int16_t a = parseAction(state, kParseContinuation[state]);
    if (a == kParseAccept || a == 0) {
      done = true;
      break;
    }
    if (a > 0)
      pushCopy(ctx, &c, a - 1);
    else
      reduceCopy(ctx, &c, -a);
  }
  assert(c.states == copy);
  return done;
}
#endif

// A point of the continuation path where the configuration is the parser's
// own states[0..depth] with one state on top, and the union of the
// acceptable tokens from there up to the next such point.
struct PathPoint {
  long depth;
  int16_t above;
  TokenMask segment;
};

// The union of the acceptable tokens of every configuration met while the
// continuation tokens are followed from the current one to acceptance.
// Where the path comes down to a configuration of the parser's own states
// below and one state on top, the rest of the union is taken from the memo
// when an earlier computation went that way over the same states.
void computeRestartSet(Parser *p) {
  RequestContext *ctx = p->ctx;
  RestartMemo *m = &p->memo;
  // Entries for depths whose states have changed since are forgotten.
  long same = 0;
  if (m->stackTop >= 0)
    same = sharedPrefix(m->stack, p->states, (p->top < m->stackTop ? p->top : m->stackTop) + 1);
  for (long j = same; j <= m->highest; j++) m->above[j] = -1;
  if (m->highest >= same) m->highest = same - 1;
  // The stack as it is now, for the next computation.
  reserveStates(ctx, &m->stack, &m->stackCapacity, p->top + 1);
  for (long i = same; i <= p->top; i++) m->stack[i] = p->states[i];
  m->stackTop = p->top;
  // The copy to walk on: the part the last walk left as it was stays.
  long from = same < m->scratchValid ? same : m->scratchValid;
  reserveStates(ctx, &m->scratch, &m->scratchCapacity, p->top + 1 + kOverlay);
  for (long i = from; i <= p->top; i++) m->scratch[i] = p->states[i];
  StackCopy c{m->scratch, m->scratchCapacity, p->top};
  long low = c.top;  // c.states[0..low] are the parser's own states
  PathPoint *points = nullptr;
  long pointCapacity = 0, count = 0;
  TokenMask rest{};  // the union from where the walk stopped on
  // Every step shifts or reduces along a path to acceptance that the table
  // generator checked; the bound only guards against broken tables.
  for (long steps = 0; steps < 1000000; steps++) {
    if (c.top - 1 <= low) {
      long depth = c.top - 1;
      int16_t above = c.states[c.top];
      if (depth >= 0 && depth < same && depth <= m->highest && m->above[depth] == above) {
        rest = m->sets[depth];
        break;
      }
      if (count == pointCapacity) {
        long n = pointCapacity ? pointCapacity : 16;
        if (pointCapacity)
          extendArray(ctx, reinterpret_cast<void **>(&points), &n, sizeof(PathPoint));
        else
          makeArray(ctx, reinterpret_cast<void **>(&points), &n, sizeof(PathPoint));
        pointCapacity = n;
      }
      points[count++] = PathPoint{depth, above, TokenMask{}};
    }
    assert(count > 0);
    addAcceptableMask(c.states, c.top, &points[count - 1].segment);
    int state = c.states[c.top];
    int token = kParseContinuation[state];
    int16_t a = parseAction(state, token);
    if (a == kParseAccept || a == 0) {
      assert(a == kParseAccept);
      break;
    }
    if (a > 0) {
      pushCopy(ctx, &c, a - 1);
    } else {
      const ParseRule &r = kParseRule[-a];
      if (c.top - r.length < low) low = c.top - r.length;
      reduceCopy(ctx, &c, -a);
    }
  }
  // The unions from each point on, last point first, remembered by depth.
  for (long i = count - 1; i >= 0; i--) {
    joinMask(&rest, points[i].segment);
    long depth = points[i].depth;
    if (depth < 0) continue;
    reserveMemo(ctx, m, depth);
    m->above[depth] = points[i].above;
    m->sets[depth] = rest;
    if (depth > m->highest) m->highest = depth;
  }
#ifndef NDEBUG
  {
    TokenMask plain;
    if (plainRestartUnion(ctx, p->states, p->top, &plain))
      assert(plain.word[0] == rest.word[0] && plain.word[1] == rest.word[1]);
  }
#endif
  assignEmpty(&p->restart);
  for (int t = 0; t < kParseTokens; t++)
    if (inMask(rest, t)) include(&p->restart, static_cast<unsigned>(t));
  include(&p->restart, TokEndOfFile);
  if (points) {
    long n = pointCapacity;
    releaseArray(ctx, reinterpret_cast<void **>(&points), &n, sizeof(PathPoint));
  }
  // The walk wrote only above `low` (and may have moved the copy).
  m->scratch = c.states;
  m->scratchCapacity = c.capacity;
  m->scratchValid = low + 1;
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
    // Each recovery costs time that grows with the depth of the stack, and
    // a page can make an error of every token (<def f *****...>): after
    // kMaxRecoveries the rest of the input is dropped (the end of input is
    // in every restart set), so that the parse stays linear in the page.
    if (p->errors > kMaxRecoveries) {
      assignEmpty(&p->restart);
      include(&p->restart, TokEndOfFile);
    } else {
      computeRestartSet(p);
    }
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
  freeMemory(p->ctx, p->memo.stack);
  freeMemory(p->ctx, p->memo.scratch);
  freeMemory(p->ctx, p->memo.above);
  freeMemory(p->ctx, p->memo.sets);
  p->memo = RestartMemo{};
  p->setsMade = false;
}
