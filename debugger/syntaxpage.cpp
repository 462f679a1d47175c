// Writing the syntax-error page of a file that did not parse.
#include "debugger/syntaxpage.h"

#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"
#include "debugger/debugstate.h"
#include "debugger/messageorder.h"
#include "debugger/sourcecopy.h"
#include "debugger/sourcefile.h"
#include "errors/fatal.h"
#include "errors/messages.h"
#include "errors/runtimeerror.h"
#include "frontend/source.h"
#include "frontend/tree.h"
#include "runtime/debugallowed.h"

namespace {

// What a visitor sees of a page with syntax errors; ends the run.
[[noreturn]] void offlinePage(RequestContext *ctx) {
  Stream err = ctx->io->err;
  messagePageHeader(ctx);
  putString(ctx, "<h2> Sorry, this page is temporarly offline\n", err);
  putString(ctx, "while it is being updated. </h2>\n", err);
  messagePageFooter(ctx);
  logError(ctx, "tarnix detected syntax errors.");
  fatalExit(ctx, "Syntax Errors");
}

// The file is parsed again below, and its definitions with it: the ones it
// made are dropped, down to the newest made elsewhere.
void forgetDefinitionsOf(RequestContext *ctx, const char *file) {
  UserTagTable *t = ctx->tree;
  if (!t) return;
  for (Identifier id = 0; id < t->capacity; id++)
    while (t->slots[id] && t->slots[id]->file && strcmp(t->slots[id]->file, file) == 0)
      t->slots[id] = t->slots[id]->previous;
}

// The display of one file of the list, from its first entry on.
void showFile(RequestContext *ctx, Node *tree, const char *file) {
  DebugState *d = debugState(ctx);
  d->displayFile = file;
  d->current = entryForDisplay(ctx, ctx->errors->head);
  d->pendingCount = 0;
  showSourceFile(ctx, tree, file);
}

}  // namespace

void writeSyntaxErrorPage(RequestContext *ctx, Node *tree, const char *fileName) {
  ErrorState *e = ctx->errors;
  DebugState *d = debugState(ctx);
  // The name may live in the caller's buffer; the display outlives nothing
  // but keeps its own copy all the same.
  char *file = copyString(ctx, fileName);
  e->marking = true;
  d->displayFile = file;
  restoreOutput(ctx);
  if (!isDebugAllowed(ctx)) offlinePage(ctx);

  ErrorMessage *files = onePerFile(ctx, takeMessages(ctx));
  forgetDefinitionsOf(ctx, file);
  Stream out = ctx->io->out;
  putString(ctx, "<html></table></table></table>", out);
  putString(ctx, "<title>tarnix - Source ", out);
  writeHtmlEscaped(ctx, file);
  putString(ctx, " </title>\n", out);
  putString(ctx, "<body bgcolor=#ffffff>\n", out);
  putString(ctx, "<h1> t<i>arn</i>ix Syntax Errors Found</h1>\n", out);
  d->messageCount = 0;
  putString(ctx,
            "<a href=\"#msg1\"><i><font color=\"green\">First Error Message</font></i></a><p>\n",
            out);

  // The second parse records the marks with the messages.
  d->hereLine = d->hereColumn = 0;
  tree = parseFile(ctx, file, "", false);
  sortMessages(ctx);
  showFile(ctx, tree, file);
  for (ErrorMessage *f = files; f; f = f->next) {
    if (strcmp(f->file, file) == 0 || f->file[0] == '*') continue;
    showFile(ctx, tree, f->file);
  }
  writeNextMessageAnchor(ctx);
  putString(ctx, "<i><font color=\"green\">No More Error Messages</font></i></a><p>\n", out);
  d->displayFile = nullptr;
  freeMessages(ctx, files);
  freeMemory(ctx, file);
  // The second parse cleared `ok` again: callers see that errors were shown.
  e->ok = false;
}

void writeComputedSyntaxErrors(RequestContext *ctx, const char *text) {
  // The computed text is page source: visitors do not see it. The error the
  // caller raises gives them the usual apology, and the error file the
  // messages.
  restoreOutput(ctx);
  if (!isDebugAllowed(ctx)) return;
  Stream out = ctx->io->out;
  messagePageHeader(ctx);
  putString(ctx, "<h1>Syntax errors in computed tarnix</h1>\n", out);
  putString(ctx, "The following text was given to the ? tag with tarnix format\n<p>\n", out);
  putString(ctx, "<pre>\n", out);
  writeHtmlEscaped(ctx, text);
  putString(ctx, "</pre>", out);
  putString(ctx, "The following errors were detected \n<p>\n", out);
  printMessages(ctx);
}
