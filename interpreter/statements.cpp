// runStatements and the statements that other modules give their meaning.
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
#include "interpreter/output.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/stack.h"
#include "interpreter/trace.h"
#include "runtime/config.h"

namespace {

// A form field counts as filled when it is a String whose first byte is not
// NUL; blanks count as content.
bool formFieldHasText(RequestContext *ctx, Identifier name) {
  const Value *v = lookupField(ctx->values->ff, name);
  return v && v->type == TString && v->str.text && v->str.text[0];
}

}  // namespace

// Walks the fields of the test in order and stops at the first one that holds text, so later
// fields are not looked up. Node kinds without a case here are skipped: a test made up only of
// those counts as empty.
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

// The body is rendered into an array in this frame, so each nested <assign> costs about 32 KB of
// native stack. The body gets no host variables (kNullValue), and a text longer than
// kAssignTextSize is stored cut at that length.
void runAssign(RequestContext *ctx, AssignNode *n) {
  char text[kAssignTextSize + 1];
  renderToText(ctx, text, kAssignTextSize, n->body, kNullValue);
  // Resolved after the body, which may change what the target denotes.
  Value *cell = evallvalue(ctx, n->target);
  // The length runs to the first NUL. The text is already complete in this frame's array, so
  // releasing the target's old value cannot disturb it even when the body read that same target;
  // the cell then gets a copy that outlives the frame.
  size_t length = strlen(text);
  Value old = *cell;
  releaseValue(ctx, &old);
  *cell = makeStringView(copyChars(ctx, text, length), static_cast<int32_t>(length));
  if (isTracing(ctx)) {
    putString(ctx, "Assign: ", ctx->io->out);
    writeHtmlEscaped(ctx, text);
    putString(ctx, "<br>\n", ctx->io->out);
  }
}

}  // namespace

void outputValue(RequestContext *ctx, Value v) {
  // A current text buffer means text mode: the value is appended as it is, without escaping, and a
  // null result from evalexpr adds nothing.
  if (TextBuffer *b = currentTextBuffer(ctx)) {
    if (char *t = evalexpr(ctx, v)) {
      appendText(b, t);
      freeMemory(ctx, t);
    }
    return;
  }
  // Printing reads the value, so the release has to come after it.
  printValue(ctx, v, 2);
  releaseTemporary(ctx, v);
}

void writePageText(RequestContext *ctx, TextNode *t) {
  const IoState *io = ctx->io;
  size_t n = static_cast<size_t>(t->length);
  // Only text bound for the page takes the writeHtml way; a rendering into a buffer gets the
  // characters unchanged, so a file name or an SQL statement picks up no markup.
  if (io->target != OutputTarget::Text && configNumber(io->config, CfgGermanChar) == SwitchTrue) {
    writeHtml(ctx, t->text, false, n);
    return;
  }
  putChars(ctx, t->text, n, io->out);
}

namespace {

// Does not return, which is why runStatement can end with a call of it instead of a result.
[[noreturn]] void invalidStatement(RequestContext *ctx) {
  raiseError(
      ctx,
      currentTextBuffer(ctx) ? "Invalid tarnix Tag in text mode" : "Internal Error, Invalid Token",
      NoPosition);
}

}  // namespace

// Tag calls, definition bodies and queries hand on the result of what they ran, which may be a
// break or return for the loops around them; the other kinds that finish give RunContinue.
int runStatement(RequestContext *ctx, Node *s, const Value &hv) {
  // The field references of a table's rows, ahead of the dispatch.
  static_assert(TKdbfnamehtml == TKdbfname + 1 && TKdbfnametext == TKdbfname + 2);
  // One unsigned compare covers three kinds: TKdbfname, TKdbfnamehtml and TKdbfnametext give 0, 1
  // and 2, and a kind below TKdbfname wraps round to a huge number and fails the test. The same
  // number is passed on as the mode, so the order of the three matters.
  unsigned fieldMode = static_cast<unsigned>(s->kind) - TKdbfname;
  if (fieldMode <= 2) {
    writeDatabaseField(ctx, static_cast<FieldRefNode *>(s), static_cast<int>(fieldMode));
    return RunContinue;
  }
  switch (s->kind) {
    case TKassign:
      runAssign(ctx, static_cast<AssignNode *>(s));
      return RunContinue;
    case TKformat:
      outputWithFormat(ctx, static_cast<FormatNode *>(s), hv);
      return RunContinue;
    case TKformatexpr:
      outputComputedFormat(ctx, static_cast<FormatNode *>(s));
      return RunContinue;
    case TKfield:
    case TKfname:
    case TKdbfnameurl:
    case TKdbfnameinput:
    case TKdbfdbhtml:
      outputDatabaseField(ctx, static_cast<FieldRefNode *>(s), hv);
      return RunContinue;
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
      // Has to stay ahead of runShellTag: raiseError does not return, so in secure mode nothing of
      // the tag runs.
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
  // The translator sends every statement kind it has no case for to this function, so an unknown
  // kind ends up here.
  invalidStatement(ctx);
}

int runStatements(RequestContext *ctx, Node *list, Value hv) {
  // An empty list has no first node to look its translation up by, and listCode asserts that there
  // is one; the position is cleared here as at the end of any other list.
  if (!list) {
    ctx->page->position = NoPosition;
    return RunContinue;
  }
  // The list is translated on its first run and found again by its first node afterwards.
  return runListCode(ctx, listCode(ctx, list), hv);
}

// Reports the fact first, because raiseError ends the request. The advice follows the written form
// of the condition, not its value: `x = 3` is a TKassignexpr and gets the hint about ==.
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
