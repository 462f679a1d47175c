// runStatements, renderToText and the statements they run.
#include "interpreter/statements.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "base/page.h"
#include "frontend/tree.h"
#include "interpreter/calls.h"
#include "interpreter/code.h"
#include "interpreter/eval.h"
#include "interpreter/handover.h"
#include "interpreter/include.h"
#include "interpreter/loopcode.h"
#include "interpreter/output.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "interpreter/trace.h"
#include "runtime/config.h"

namespace {

int runList(RequestContext *ctx, Node *list, const Value &hv);

int runIf(RequestContext *ctx, IfBoolNode *n, const Value &hv) {
  int truth = evalTruth(ctx, n->condition);
  if (truth < 0) checkCondition(ctx, n->condition, nodePosition(n->condition));
  Node *branch = truth ? n->thenPart : n->elsePart;
  if (!branch) {
    // What running the empty list does, without the call.
    ctx->page->position = NoPosition;
    return RunContinue;
  }
  return runList(ctx, branch, hv);
}

// Rounds of a loop run from the tree before it is translated: translating
// costs about as much as a few rounds of a small body, so short loops are
// left alone.
constexpr int kTreeRounds = 8;

int runWhile(RequestContext *ctx, WhileNode *n, const Value &hv) {
  int r = RunContinue;
  int rounds = 0;  // rounds run from the tree, counted up to kTreeRounds + 1
  for (;;) {
    // Evaluated once more after a <break> or <return>, and only checked then.
    int truth = evalTruth(ctx, n->condition);
    if (truth < 0) checkCondition(ctx, n->condition, nodePosition(n->condition));
    if (!truth || r != RunContinue) break;
    if (rounds < kTreeRounds) {
      rounds++;
    } else if (rounds == kTreeRounds) {
      // The translation carries on from here, condition first; a loop that
      // does not fit runs from the tree to its end.
      if (runLoopCode(ctx, n, hv, &r)) break;
      rounds++;
    }
    r = runList(ctx, n->body, hv);
  }
  return r == RunBreak ? RunContinue : r;
}

// A form field counts as filled when it is a String whose first byte is not
// NUL; blanks count as content.
bool formFieldHasText(RequestContext *ctx, Identifier name) {
  const Value *v = lookupField(ctx->values->ff, name);
  return v && v->type == TString && v->str.text && v->str.text[0];
}

}  // namespace

bool ifEmptyFilled(RequestContext *ctx, IfEmptyNode *n) {
  bool filled = false;
  for (Node *s = n->test; s && !filled; s = s->next) {
    switch (s->kind) {
      case TKdbfname:
      case TKdbfnamehtml:
      case TKdbfnametext:
        filled = databaseFieldHasText(ctx, static_cast<FieldRefNode *>(s));
        break;
      case TKffname:
      case TKffnamequoted:
        filled = formFieldHasText(ctx, static_cast<FieldRefNode *>(s)->field);
        break;
    }
  }
  return filled;
}

namespace {

int runIfEmpty(RequestContext *ctx, IfEmptyNode *n, const Value &hv) {
  return runList(ctx, ifEmptyFilled(ctx, n) ? n->elsePart : n->thenPart, hv);
}

void runAssign(RequestContext *ctx, AssignNode *n) {
  char text[kAssignTextSize + 1];
  renderToText(ctx, text, kAssignTextSize, n->body, kNullValue);
  // Resolved after the body, which may change what the target denotes.
  Value *cell = evallvalue(ctx, n->target);
  size_t length = strlen(text);
  Value old = *cell;
  releaseValue(ctx, &old);
  *cell = makeStringView(copyChars(ctx, text, length), static_cast<int32_t>(length));
  if (isTracing(ctx)) {
    putString("Assign: ", ctx->io->out);
    writeHtmlEscaped(ctx, text);
    putString("<br>\n", ctx->io->out);
  }
}

int runReturn(RequestContext *ctx, ExprStmtNode *n) {
  ctx->page->position = nodePosition(n);
  if (!n->expression) return RunReturn;
  Value v = eval(ctx, n->expression);
  Frame *f = ctx->scopes->currentFrame;
  storeValue(ctx, &f->returnValue, v);
  return RunReturnValue;
}

}  // namespace

void outputValue(RequestContext *ctx, Value v) {
  if (TextBuffer *b = currentTextBuffer()) {
    if (char *t = evalexpr(ctx, v)) {
      appendText(b, t);
      freeMemory(ctx, t);
    }
    return;
  }
  printValue(ctx, v, 2);
  releaseTemporary(ctx, v);
}

void writePageText(RequestContext *ctx, TextNode *t) {
  if (!currentTextBuffer() && configNumber(ctx->io->config, CfgGermanChar) == SwitchTrue) {
    writeHtml(ctx, t->text, false, static_cast<size_t>(t->length));
    return;
  }
  putChars(t->text, static_cast<size_t>(t->length), ctx->io->out);
}

namespace {

[[noreturn]] void invalidStatement(RequestContext *ctx) {
  raiseError(ctx, currentTextBuffer() ? "Invalid tarnix Tag in text mode" : "Internal Error, Invalid Token",
             NoPosition);
}

}  // namespace

int runStatement(RequestContext *ctx, Node *s, const Value &hv) {
  switch (s->kind) {
    case TKtext:
      writePageText(ctx, static_cast<TextNode *>(s));
      return RunContinue;
    case TKlet: {
      Node *e = static_cast<ExprStmtNode *>(s)->expression;
      if (e->kind == TKassignexpr) {
        assignValue(ctx, static_cast<ExprNode *>(e));
        return RunContinue;
      }
      Value v = eval(ctx, e);
      releaseTemporary(ctx, v);
      return RunContinue;
    }
    case TKifbool:
      return runIf(ctx, static_cast<IfBoolNode *>(s), hv);
    case TKwhile:
      return runWhile(ctx, static_cast<WhileNode *>(s), hv);
    case TKifempty:
      return runIfEmpty(ctx, static_cast<IfEmptyNode *>(s), hv);
    case TKassign:
      runAssign(ctx, static_cast<AssignNode *>(s));
      return RunContinue;
    case TKbreak:
      return RunBreak;
    case TKreturn:
      return runReturn(ctx, static_cast<ExprStmtNode *>(s));
    case TKexprbin:
    case TKexprun:
    case TKassignexpr:
    case TKcall:
    case TKindex:
    case TKName:
    case TKconst:
    case TKselect:
      outputValue(ctx, eval(ctx, s));
      return RunContinue;
    case TKformat:
      outputWithFormat(ctx, static_cast<FormatNode *>(s), hv);
      return RunContinue;
    case TKformatexpr:
      outputComputedFormat(ctx, static_cast<FormatNode *>(s));
      return RunContinue;
    case TKfield:
    case TKfname:
    case TKdbfname:
    case TKdbfnamehtml:
    case TKdbfnametext:
    case TKdbfnameurl:
    case TKdbfnameinput:
    case TKdbfdbhtml:
    case TKffname:
    case TKffnamequoted:
    case TKffhstv:
      outputFieldReference(ctx, static_cast<FieldRefNode *>(s), hv);
      return RunContinue;
    case TKdef:
    case TKdefenv: {
      // From here on this definition is the one calls of its name use.
      DefNode *d = static_cast<DefNode *>(s);
      assert(d->name < ctx->tree->capacity);
      ctx->tree->slots[d->name] = d;
      return RunContinue;
    }
    case TKtagcall:
    case TKenvcall: {
      TagCallNode *c = static_cast<TagCallNode *>(s);
      return callDefinition(ctx, c->name, c->body, c->arguments, nodePosition(c), nullptr, hv);
    }
    case TKdefbody:
      return runDefBody(ctx, nodePosition(s), hv);
    case TKinclude:
      runInclude(ctx, static_cast<BodyNode *>(s));
      return RunContinue;
    case TKquery:
      return runQueryTag(ctx, s, hv);
    case TKupdate:
    case TKstamp:
    case TKdatabase:
      runUpdateTag(ctx, s, hv);
      return RunContinue;
    case TKshell:
      if (configNumber(ctx->io->config, CfgSecure) == SwitchTrue)
        raiseError(ctx, "Shell Tag not allowed in secure mode", nodePosition(s));
      runShellTag(ctx, s, hv);
      return RunContinue;
    case TKmail:
      runMailTag(ctx, s, hv);
      return RunContinue;
    case TKplombfname:
      raiseError(ctx, "No Locus-info support compiled in.\n", NoPosition);
  }
  invalidStatement(ctx);
}

namespace {

// runStatements for the nested lists: the host variables stay where they are.
int runList(RequestContext *ctx, Node *list, const Value &hv) {
  if (list) checkStackAt(ctx, kTagsTooDeep, list);
  for (Node *s = list; s; s = s->next) {
    int r = runStatement(ctx, s, hv);
    if (r != RunContinue) return r;
  }
  ctx->page->position = NoPosition;
  return RunContinue;
}

}  // namespace

int runStatements(RequestContext *ctx, Node *list, Value hv) {
  if (ctx->scopes->treeWalk) return runList(ctx, list, hv);
  if (!list) {
    ctx->page->position = NoPosition;
    return RunContinue;
  }
  return runListCode(ctx, listCode(ctx, list), hv);
}

void checkCondition(RequestContext *ctx, Node *condition, Position at) {
  reportError(ctx, "Condition did not return true or false", SevError, at);
  const char *advice;
  switch (condition->kind) {
    case TKexprbin:
    case TKexprun:
      advice = "Please use a boolean operator <, <=, ==, !=. &&, ||.";
      break;
    case TKassignexpr:
      advice = "Please use == to compare two values instead of = (= stands for assignment).";
      break;
    case TKcall:
      advice = "Make sure the called function returns a boolean value.";
      break;
    case TKName:
    case TKindex:
      advice = "Make sure the accessed variable contains a boolean value.";
      break;
    default:
      advice = "Please adapt condition accordingly.";
  }
  raiseError(ctx, advice, at);
}
