// The parser's own state, shared by the driver and the error recovery.
#pragma once

#include <cstdint>

#include "base/idents.h"
#include "base/positions.h"
#include "base/value.h"
#include "frontend/parser.h"
#include "frontend/parsetables_gen.h"
#include "frontend/sets.h"

struct Node;
struct QueryNode;
struct ScanBuffer;

// One value-stack entry: a token's attribute or a nonterminal's value.
struct StackValue {
  uint32_t word;     // position of the token (or of a rule's first symbol)
  uint16_t token;    // token code of a shifted token
  const char *file;  // file of the position
  union {
    Node *node;          // nonterminals; HTMLText
    struct {
      Node *head;        // first statement (the same as `node`)
      Node *tail;        // last statement, where the next one is appended
    } list;              // Statements
    QueryNode *sections; // Sections
    Identifier ident;    // Ident, <UserTag, <UserEnvironment, </UserEnvironment
    int32_t integer;     // Integer
    double real;         // Real
    Value string;        // QuotedString
    struct {
      uint16_t kind;         // node kind
      Identifier ident;      // field or query name, section word
      Identifier qualifier;  // TOKdbfname
    } ref;               // <dbquery, <dbupdate, dbSection, TOKdbfname
  };
};

inline Position valuePosition(const StackValue &v) { return Position{v.word, v.file}; }

constexpr int kNoToken = -1;

// Tokens as a bit mask, for the recovery's unions of acceptable tokens.
struct TokenMask {
  uint64_t word[2];
};
static_assert(kParseTokens <= 128, "a token mask holds 128 tokens");

// What the recovery remembers of the restart sets it computed: for stack
// depth j, the union of the acceptable tokens met on the continuation path
// from the configuration states[0..j] plus one state on top to acceptance.
// The union depends on the configuration only, so it holds as long as
// states[0..j] have not changed since; errors deep inside nested tags then
// cost the path above what is known instead of the whole path each time.
//
// The path is walked on a scratch copy of the stack; only the part that
// differs from the copy of the last walk is copied again.
struct RestartMemo {
  int16_t *stack;       // the state stack of the last computation
  long stackTop;        // its top; -1 before the first
  long stackCapacity;
  int16_t *scratch;     // the copy the last walk went on
  long scratchCapacity;
  long scratchValid;    // leading entries of scratch equal to `stack`
  int16_t *above;       // by depth: the state on top, or -1 for no entry
  TokenMask *sets;      // by depth: the union from that configuration on
  long capacity;        // entries of `above` and `sets`
  long highest;         // highest depth with an entry, or -1
};

// The format words an output tag may name.
constexpr int kFormatWordCount = 7;

struct Parser {
  RequestContext *ctx;
  const TokenSource *source;
  int16_t *states;     // the state stack
  StackValue *values;  // the value stack, in step with the states
  long capacity;       // entries of both stacks
  long top;            // index of the top entry
  int lookahead;       // token code, or kNoToken when none has been read
  StackValue la;       // the lookahead's attribute
  bool repairing;      // between an error and the next token shifted from the input
  int errors;          // times recovery started
  BitSet acceptable;   // scratch sets of the recovery, made at the first error
  BitSet restart;
  bool setsMade;
  RestartMemo memo;    // made with the sets
};

// The action-table entry of a state for a token.
inline int16_t parseAction(int state, int token) {
  return kParseAction[state * kParseTokens + token];
}

// Reads the next token from the source into the lookahead.
void readToken(Parser *p);
// Doubles both stacks.
void growStacks(Parser *p);

// Pushes a state and its value.
inline void pushState(Parser *p, int state, const StackValue &value) {
  if (p->top + 1 >= p->capacity) growStacks(p);
  p->top++;
  p->states[p->top] = static_cast<int16_t>(state);
  p->values[p->top] = value;
}
// Reduces by the rule: runs its action and takes the goto.
void reduceRule(Parser *p, int rule);
// The attribute of a token as the source left it in the scan buffer.
void tokenValue(const ScanBuffer *b, int token, StackValue *out);

// Whether the token can be shifted in the configuration states[0..top] after
// the reductions it causes.
bool canShift(const int16_t *states, long top, int token);

// Handles a syntax error at the lookahead: reports (unless repairing), skips
// to a restart point and repairs until the lookahead can be shifted.
void recoverFromError(Parser *p);
// Releases the recovery's sets.
void releaseRecovery(Parser *p);
