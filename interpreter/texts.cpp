// Text mode and page source computed at run time.
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/hooks.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "base/page.h"
#include "frontend/source.h"
#include "interpreter/raise.h"
#include "interpreter/stack.h"
#include "interpreter/statements.h"
#include "interpreter/trace.h"

// Renders the list into the array; true when text was dropped at its end.
static bool renderInto(RequestContext *ctx, char *array, size_t size, Node *list, Value hv) {
  TextBuffer buffer;
  // The buffer's size includes the NUL: runAssign passes 32767 for an array of 32768.
  initTextBuffer(&buffer, array, size + 1);
  // Null when output was going to the page; handing it back afterwards is what lets renderings
  // nest.
  TextBuffer *outer = currentTextBuffer(ctx);
  redirectOutputToString(ctx, &buffer);
  // The result code is dropped, so a <break> or <return> in the list ends only this rendering.
  runStatements(ctx, list, hv);
  giveOutputBack(ctx, outer);
  return buffer.cut;
}

char *renderToText(RequestContext *ctx, char *array, size_t size, Node *list, Value hv) {
  renderInto(ctx, array, size, list, hv);
  return array;
}

char *renderWhole(RequestContext *ctx, char *array, size_t size, Node *list, Value hv,
                  const char *tooLong, Position at) {
  if (renderInto(ctx, array, size, list, hv)) raiseError(ctx, tooLong, at);
  return array;
}

int InterpretString(RequestContext *ctx, const char *text, Value hv) {
  if (isTracing(ctx)) {
    putString(ctx, "InterpretString ", ctx->io->out);
    writeHtmlEscaped(ctx, text);
    putString(ctx, "\n", ctx->io->out);
  }
  Position at = ctx->page->position;
  // Stops text that keeps interpreting itself, with the same limit as calls.
  checkStack(ctx, at);
  // Only this parse's messages decide; one recorded earlier stays recorded.
  ErrorState *errors = ctx->errors;
  bool wasOk = errors->ok;
  errors->ok = true;
  Node *list = parseText(ctx, text);
  if (!errors->ok) {
    showComputedSyntaxErrors(ctx, text);
    raiseError(ctx, "Syntax Errors in computed tarnix", at);
  }
  // A clean parse must not hide an earlier error: if ok was false on entry, it is false again
  // before the statements run.
  errors->ok = wasOk;
  return runStatements(ctx, list, hv);
}

void interpretValue(RequestContext *ctx, Value v, Value hv) {
  if (v.type != TString) return;
  // A String without text is run as empty source. The result code is dropped, so a <return> in it
  // ends only the computed text.
  InterpretString(ctx, v.str.text ? v.str.text : "", hv);
}
