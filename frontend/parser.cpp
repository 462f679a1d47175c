// The table-driven LALR(1) driver and the semantic actions of every rule.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/fixednames.h"
#include "base/messagelist.h"
#include "builtins/registry.h"
#include "frontend/parserstate.h"
#include "frontend/scanattr.h"
#include "frontend/scanner.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/usertags.h"

namespace {

constexpr long kInitialStack = 100;

// The format words an output tag may name, with their codes.
constexpr struct {
  Identifier word;
  int32_t code;
} kFormatWords[kFormatWordCount] = {
    {fixedName("html"), FmtHtml}, {fixedName("quoted"), FmtQuoted},
    {fixedName("input"), FmtInput}, {fixedName("furl"), FmtFurl},
    {fixedName("plfn"), FmtPlfn}, {fixedName("dbhtml"), FmtDbhtml},
    {fixedName("hstv"), FmtHstv},
};

// The operator code of a binary operator token.
uint32_t binaryOperator(int token) {
  switch (token) {
    case TokComma: return OpComma;
    case TokPlus: return OpPlus;
    case TokMinus: return OpMinus;
    case TokStar: return OpTimes;
    case TokSlash: return OpDivide;
    case TokPercent: return OpModulo;
    case TokLess: return OpLess;
    case TokEqEq: return OpEqual;
    case TokNotEq: return OpNotEqual;
    case TokAnd: return OpAnd;
    case TokOr: return OpOr;
    case TokLessEq: return OpLessEqual;
    case TokGreaterEq: return OpGreaterEqual;
    default: assert(!"not a binary operator"); return 0;
  }
}

// The ifempty test is an expression only when its first statement is one.
bool isExpressionStatement(const Node *n) {
  switch (n->kind) {
    case TKexprbin: case TKexprun: case TKassignexpr: case TKcall: case TKindex:
    case TKcopy: case TKName: case TKconst: case TKselect:
    case TKfield: case TKfname: case TKplombfname:
    case TKdbfname: case TKdbfnamehtml: case TKdbfnametext: case TKdbfnameurl:
    case TKdbfnameinput: case TKdbfdbhtml:
    case TKffname: case TKffnamequoted: case TKffhstv:
      return true;
    default:
      return false;
  }
}

// A TKconst holding v, at the literal's position.
Node *constant(RequestContext *ctx, const StackValue &at, Value v) {
  ConstNode *c = makeConst(ctx, valuePosition(at));
  // The node keeps the storage for the rest of the run: its value is a view.
  v.flags &= static_cast<uint16_t>(~TEMPORARY);
  c->value = v;
  return c;
}

// The output tag's second expression: a format word or any expression.
Node *outputWithFormat(Parser *p, const StackValue &tag, Node *value, Node *format) {
  RequestContext *ctx = p->ctx;
  if (format->kind == TKName) {
    Identifier name = static_cast<NameNode *>(format)->name;
    for (int i = 0; i < kFormatWordCount; i++)
      if (name == kFormatWords[i].word)
        return makeFormat(ctx, valuePosition(tag), value, kFormatWords[i].code);
  }
  return makeFormatExpr(ctx, valuePosition(tag), value, prepareExpression(ctx, format));
}

// Statements -> Statements Statement. Appended at the tail, so a finished
// list is in source order without a second walk over nodes long out of the
// cache.
inline void appendStatement(StackValue *list, Node *s) {
  if (!s) return;  // an inserted HTMLText holds no node
  if (list->list.tail)
    list->list.tail->next = s;
  else
    list->list.head = s;
  while (s->next) s = s->next;
  list->list.tail = s;
}

// Runs the action of a rule over its right-hand side values v[0..length-1]
// and leaves the result in v[0], which keeps the position of the rule's first
// symbol (an empty rule's slot comes zeroed). Kept out of line so that the
// two most frequent reductions (reduceRule) need no frame of this size.
__attribute__((noinline)) void runAction(Parser *p, int rule, StackValue *v) {
  RequestContext *ctx = p->ctx;
  const ParseRule &r = kParseRule[rule];
  Node *n = nullptr;
  switch (static_cast<ParseAction>(r.action)) {
    case actAccept:
      ctx->parseResult->tree = v[0].node;
      n = v[0].node;
      break;
    case actNone:
      break;
    case actPage:
      n = v[0].list.head;
      break;
    case actAppendStatement:
      appendStatement(v, v[1].node);
      return;
    case actText:
      n = v[0].node;
      break;
    case actQuery:
      n = makeQuery(ctx, v[0].ref.ident, v[2].list.head, v[3].sections,
                    valuePosition(v[0]));
      break;
    case actUpdate: {
      // An inserted <dbupdate has kind 0: it stands for the plain update.
      NodeKind kind = v[0].ref.kind ? static_cast<NodeKind>(v[0].ref.kind) : TKupdate;
      n = makeBodyNode(ctx, kind, valuePosition(v[0]), v[2].list.head);
      break;
    }
    case actInclude:
      n = makeBodyNode(ctx, TKinclude, valuePosition(v[0]), v[2].list.head);
      break;
    case actShell:
      n = makeBodyNode(ctx, TKshell, valuePosition(v[0]), v[2].list.head);
      break;
    case actMail:
      n = makeMail(ctx, valuePosition(v[0]), v[1].node, v[3].list.head);
      break;
    case actFieldRef: {
      NodeKind kind = v[0].ref.kind ? static_cast<NodeKind>(v[0].ref.kind) : TKdbfname;
      n = makeFieldRef(ctx, kind, valuePosition(v[0]), v[0].ref.ident, v[0].ref.qualifier);
      break;
    }
    case actAssign:
      n = makeAssign(ctx, valuePosition(v[0]), prepareExpression(ctx, v[1].node),
                     v[3].list.head);
      break;
    case actLet:
    case actBareLet: {
      Node *e = prepareExpression(ctx, v[r.action == actLet ? 1 : 0].node);
      n = makeExprStmt(ctx, TKlet, nodePosition(e), e);
      break;
    }
    case actWhile:
      n = makeWhile(ctx, valuePosition(v[0]), prepareExpression(ctx, v[1].node),
                    v[3].list.head);
      break;
    case actIfEmpty:
    case actIfEmptyElse: {
      Node *test = v[2].list.head;
      if (test && isExpressionStatement(test)) test = prepareExpression(ctx, test);
      Node *elsePart = r.action == actIfEmptyElse ? v[6].list.head : nullptr;
      n = makeIfEmpty(ctx, valuePosition(v[0]), test, v[4].list.head, elsePart);
      break;
    }
    case actIf:
    case actIfElse: {
      Node *elsePart = r.action == actIfElse ? v[5].list.head : nullptr;
      n = makeIfBool(ctx, valuePosition(v[0]), prepareExpression(ctx, v[1].node),
                     v[3].list.head, elsePart);
      break;
    }
    case actOutput:
      n = prepareExpression(ctx, v[1].node);
      break;
    case actOutputFormat:
      n = outputWithFormat(p, v[0], prepareExpression(ctx, v[1].node), v[3].node);
      break;
    case actDef: {
      DefNode *d = static_cast<DefNode *>(v[0].node);
      d->parameters = v[1].node;
      d->body = v[3].list.head;
      n = d;
      break;
    }
    case actDefBody:
      n = makeLeaf(ctx, TKdefbody, valuePosition(v[0]));
      break;
    case actBreak:
      n = makeLeaf(ctx, TKbreak, valuePosition(v[0]));
      break;
    case actTagCall:
      n = makeTagCall(ctx, TKtagcall, valuePosition(v[0]), v[0].ident, v[1].node, nullptr);
      break;
    case actEnvCall: {
      Identifier open = v[0].ident, close = v[4].ident;
      if (close != 0 && close != open) {
        recordTextInfo(ctx, "Invalid closing tag", SevError, v[4].word, v[4].file,
                       infoIdent(close));
        recordTextInfo(ctx, "Begin of unclosed tag ", SevWarning, v[0].word, v[0].file,
                       infoIdent(open));
      }
      n = makeTagCall(ctx, TKenvcall, valuePosition(v[0]), open, v[1].node,
                      v[3].list.head);
      break;
    }
    case actReturn:
      n = makeExprStmt(ctx, TKreturn, valuePosition(v[0]), prepareExpression(ctx, v[1].node));
      break;
    case actReturnNone:
      n = makeExprStmt(ctx, TKreturn, valuePosition(v[0]), nullptr);
      break;
    case actDefHead:
      n = defineTag(ctx, TKdef, valuePosition(v[1]), v[1].ident);
      break;
    case actDefEnvHead:
      n = defineTag(ctx, TKdefenv, valuePosition(v[1]), v[1].ident);
      break;
    case actSection:
      // An inserted dbSection (kind 0) names no section: its body is dropped.
      if (v[1].ref.kind)
        v[0].sections = makeSection(ctx, static_cast<NodeKind>(v[1].ref.kind), v[0].sections,
                                    v[2].list.head, valuePosition(v[1]));
      return;
    case actBinary:
      n = makeExpr(ctx, TKexprbin, valuePosition(v[1]), v[0].node, binaryOperator(v[1].token),
                   v[2].node);
      break;
    case actAssignExpr:
      n = makeExpr(ctx, TKassignexpr, valuePosition(v[1]), v[0].node, OpAssign, v[2].node);
      break;
    case actUnary:
      n = makeExpr(ctx, TKexprun, valuePosition(v[0]), nullptr,
                   v[0].token == TokMinus ? OpNegate : OpNot, v[1].node);
      break;
    case actInteger:
      n = constant(ctx, v[0], makeInteger(v[0].integer));
      break;
    case actReal:
      n = constant(ctx, v[0], makeReal(v[0].real));
      break;
    case actString:
      n = constant(ctx, v[0], v[0].string);
      break;
    case actNull:
      n = constant(ctx, v[0], kNullValue);
      break;
    case actEmptyTuple: {
      Value t;
      makeEmptyTuple(ctx, &t);
      n = constant(ctx, v[0], t);
      break;
    }
    case actIndex:
      n = makeExpr(ctx, TKindex, valuePosition(v[1]), v[0].node, 0, v[2].node);
      break;
    case actSelect:
      n = makeSelect(ctx, valuePosition(v[1]), v[0].node, v[2].ident);
      break;
    case actParen:
      n = v[1].node;
      break;
    case actName:
      n = makeName(ctx, valuePosition(v[0]), v[0].ident);
      break;
    case actTrue:
      n = constant(ctx, v[0], kTrueValue);
      break;
    case actFalse:
      n = constant(ctx, v[0], kFalseValue);
      break;
    case actCall:
      n = checkCall(ctx, valuePosition(v[1]), v[0].ident, v[2].node);
      break;
    case actNamedArg:
    case actParamDefault:
      n = prepareArgument(ctx, makeArg(ctx, TKarg, valuePosition(v[1]), v[0].ident, v[2].node));
      n->next = v[4].node;
      break;
    case actArg:
      n = prepareArgument(ctx, makeArg(ctx, TKarg, nodePosition(v[0].node), 0, v[0].node));
      n->next = v[2].node;
      break;
    case actParam:
      n = makeArg(ctx, TKarg, valuePosition(v[0]), v[0].ident, nullptr);
      n->next = v[2].node;
      break;
    case actOutParam:
      n = makeArg(ctx, TKoutparam, valuePosition(v[1]), v[1].ident, nullptr);
      n->next = v[3].node;
      break;
  }
  v[0].node = n;
}

// The scanner as the token source.
int scannerNext(RequestContext *ctx, void *) { return nextToken(ctx); }
void scannerTextMode(RequestContext *ctx, void *) { setTextMode(ctx); }
void scannerDefault(RequestContext *ctx, void *, int token) { defaultAttribute(ctx, token); }

}  // namespace

// tokenValue, inlined where the driver reads its lookahead.
static inline __attribute__((always_inline)) void copyTokenValue(const ScanBuffer *b, int token,
                                                                 StackValue *out) {
  // Only the payload the token has is copied; the rest of the union is
  // never read for it.
  StackValue &v = *out;
  v.word = b->position.word;
  v.file = b->position.file;
  v.token = static_cast<uint16_t>(token);
  switch (token) {
    case TokIdent:
    case TokUserTag:
    case TokUserEnvironment:
    case TokEndUserEnvironment:
      v.ident = b->ident;
      break;
    case TokInteger: v.integer = b->integer; break;
    case TokReal: v.real = b->real; break;
    case TokQuotedString: v.string = b->string; break;
    case TokHTMLText: v.node = b->node; break;
    case TokDbquery:
    case TokDbupdate:
    case TokDbSection:
    case TokDbfname:
      v.ref.kind = b->kind;
      v.ref.ident = b->ident;
      v.ref.qualifier = b->qualifier;
      break;
    default:
      break;
  }
}

void tokenValue(const ScanBuffer *b, int token, StackValue *out) { copyTokenValue(b, token, out); }

// Makes the token code t, with its attribute in the scan buffer, the lookahead.
static inline void takeLookahead(Parser *p, int t) {
  // The form tokens never reach a parse; should one come, it is an error.
  if (static_cast<unsigned>(t) >= static_cast<unsigned>(kParseTokens)) t = TokChars;
  p->lookahead = t;
  copyTokenValue(p->ctx->scanBuffer, t, &p->la);
}

void readToken(Parser *p) { takeLookahead(p, p->source->next(p->ctx, p->source->state)); }

void growStacks(Parser *p) {
  long count = p->capacity;
  extendArray(p->ctx, reinterpret_cast<void **>(&p->states), &count, sizeof(int16_t));
  count = p->capacity;
  extendArray(p->ctx, reinterpret_cast<void **>(&p->values), &count, sizeof(StackValue));
  p->capacity = count;
}

// reduceRule, inlined into the driver's loop, where most reductions happen.
static inline __attribute__((always_inline)) void reduceBy(Parser *p, int rule) {
  assert(rule > 0 && rule < kParseRules);
  const ParseRule &r = kParseRule[rule];
  long base = p->top - r.length + 1;
  assert(base >= 1);
  StackValue *v;
  if (r.length == 0) {
    // An empty rule's result goes one above the top.
    if (base >= p->capacity) growStacks(p);
    v = &p->values[base];
    *v = StackValue{};
  } else {
    v = &p->values[base];
  }
  switch (r.action) {
    case actText:  // the HTMLText token's node is the statement
      break;
    case actAppendStatement:
      appendStatement(v, v[1].node);
      break;
    case actNone:  // the empty rules and separators: no value
      v->node = nullptr;
      break;
    case actName:  // the most frequent action of a page: without the dispatch's frame
      v->node = makeName(p->ctx, valuePosition(*v), v->ident);
      break;
    default:
      runAction(p, rule, v);
      break;
  }
  int next = kParseGoto[p->states[base - 1] * kParseNonterminals + r.lhs];
  if (kParseLoneReduce[next] == kParseAppendRule) {
    // A statement is complete and the only step left is to append it to the
    // list below, which brings back the state under it: done at once.
    appendStatement(&p->values[base - 1], v->node);
    p->top = base - 1;
    return;
  }
  p->states[base] = static_cast<int16_t>(next);
  p->top = base;
}

void reduceRule(Parser *p, int rule) { reduceBy(p, rule); }

int parseFrom(RequestContext *ctx, const TokenSource *source) {
  Parser p{};
  p.ctx = ctx;
  p.source = source;
  p.lookahead = kNoToken;
  p.top = -1;
  long count = kInitialStack;
  makeArray(ctx, reinterpret_cast<void **>(&p.states), &count, sizeof(int16_t));
  long valueCount = count;
  makeArray(ctx, reinterpret_cast<void **>(&p.values), &valueCount, sizeof(StackValue));
  p.capacity = count < valueCount ? count : valueCount;
  ctx->parseResult->tree = nullptr;
  pushState(&p, 0, StackValue{});
  // The scanner, the source of every page, is called directly.
  const bool fromScanner = source->next == scannerNext;

  for (;;) {
    int state = p.states[p.top];
    // A state that can only reduce does so without reading a token, so that a
    // definition is entered before the token after its name is scanned.
    if (int rule = kParseLoneReduce[state]) {
      reduceBy(&p, rule);
      continue;
    }
    if (p.lookahead == kNoToken)
      takeLookahead(&p, fromScanner ? nextToken(ctx) : source->next(ctx, source->state));
    if (p.lookahead == TokHTMLText && kParseTextAppend[state]) {
      // Shift, Statement -> HTMLText, Statements -> Statements Statement:
      // the state stays and the text joins the list on top. Page text from
      // the scanner grows the text node there when it was the last one made.
      StackValue *list = &p.values[p.top];
      Node *tail = list->list.tail;
      if (!fromScanner || !p.la.node || !tail || tail->kind != TKtext ||
          !absorbTextNode(ctx, tail, p.la.node))
        appendStatement(list, p.la.node);
      p.lookahead = kNoToken;
      p.repairing = false;
      continue;
    }
    int16_t a = parseAction(state, p.lookahead);
    if (a == kParseAccept) break;
    if (a > 0) {
      pushState(&p, a - 1, p.la);
      p.lookahead = kNoToken;
      p.repairing = false;
      continue;
    }
    if (a < 0) {
      reduceBy(&p, -a);
      continue;
    }
    recoverFromError(&p);
  }

  releaseRecovery(&p);
  count = p.capacity;
  releaseArray(ctx, reinterpret_cast<void **>(&p.states), &count, sizeof(int16_t));
  count = p.capacity;
  releaseArray(ctx, reinterpret_cast<void **>(&p.values), &count, sizeof(StackValue));
  return p.errors;
}

int parse(RequestContext *ctx) {
  static const TokenSource kScanner = {scannerNext, scannerTextMode, scannerDefault, nullptr};
  return parseFrom(ctx, &kScanner);
}

Node *runParser(RequestContext *ctx) {
  parse(ctx);
  return ctx->parseResult->tree;
}
