// Showing one source file: heading, coloured text, definitions.
#include "debugger/sourcefile.h"

#include <cassert>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/value.h"
#include "debugger/colours.h"
#include "debugger/debugstate.h"
#include "debugger/sourcecopy.h"
#include "debugger/sourcelink.h"
#include "errors/messages.h"
#include "errors/runtimeerror.h"
#include "frontend/tree.h"
#include "interpreter/stack.h"
#include "platform/files.h"
#include "runtime/variables.h"

namespace {

void annotateTree(RequestContext *ctx, Node *list);

// The body of a section node: the field of its own kind.
Node *sectionBody(const QueryNode *s) {
  switch (s->kind) {
    case TKtop: return s->top;
    case TKhead: return s->head;
    case TKbody: return s->body;
    case TKrowbegin: return s->rowbegin;
    case TKcolumn: return s->column;
    case TKrowend: return s->rowend;
    case TKfoot: return s->foot;
    case TKsep: return s->sep;
    case TKempty: return s->empty;
  }
  return nullptr;
}

// The sections are chained last written first; they are shown in the order
// they were written.
void annotateSections(RequestContext *ctx, QueryNode *s) {
  if (!s) return;
  annotateSections(ctx, static_cast<QueryNode *>(s->next));
  annotateTree(ctx, sectionBody(s));
}

// A name in an anchor or link, escaped: names can come from text.
void writeIdentifierHtml(RequestContext *ctx, Identifier name) {
  writeHtmlEscaped(ctx, identifierText(ctx, name));
}

// A definition's name in its colour with the anchor its uses link to.
void annotateDefinition(RequestContext *ctx, DefNode *n) {
  copyUntil(ctx, nodePosition(n), ColourDefinition);
  if (isDisplayFile(ctx, n->file)) {
    putString(ctx, "<a name=\"UT", ctx->io->out);
    writeIdentifierHtml(ctx, n->name);
    putString(ctx, "\">", ctx->io->out);
  }
  annotateTree(ctx, n->body);
}

// A user tag's name where it is used, linked to its current definition
// (in this display, or in the display of the file that defines it).
void annotateTagUse(RequestContext *ctx, TagCallNode *n) {
  Stream out = ctx->io->out;
  copyUntil(ctx, nodePosition(n), ColourTagUse);
  if (isDisplayFile(ctx, n->file)) {
    const DefNode *def = lookupTag(ctx, n->name);
    if (!def) {
      putString(ctx, "<a>", out);  // the colour's closing ends an anchor
    } else {
      if (isDisplayFile(ctx, def->file))
        putString(ctx, "<a href=\"", out);
      else
        writeDisplayHref(ctx, def->file);
      putString(ctx, "#UT", out);
      writeIdentifierHtml(ctx, n->name);
      putString(ctx, "\">", out);
    }
  }
  if (n->kind == TKenvcall) annotateTree(ctx, n->body);
}

// Walks the statements whose positions the display needs, in source order,
// copying the file up to each one.
void annotateTree(RequestContext *ctx, Node *list) {
  if (list) checkStackAt(ctx, kTagsTooDeep, list);
  for (Node *n = list; n; n = n->next) {
    switch (n->kind) {
      case TKquery: {
        QueryNode *q = static_cast<QueryNode *>(n);
        annotateTree(ctx, q->queryText);
        annotateSections(ctx, q->sections);
        break;
      }
      case TKifbool: {
        IfBoolNode *i = static_cast<IfBoolNode *>(n);
        annotateTree(ctx, i->thenPart);
        annotateTree(ctx, i->elsePart);
        break;
      }
      case TKwhile: annotateTree(ctx, static_cast<WhileNode *>(n)->body); break;
      case TKdef:
      case TKdefenv: annotateDefinition(ctx, static_cast<DefNode *>(n)); break;
      case TKtagcall:
      case TKenvcall: annotateTagUse(ctx, static_cast<TagCallNode *>(n)); break;
      default: break;
    }
  }
}

}  // namespace

void showSourceFile(RequestContext *ctx, Node *tree, const char *file) {
  restoreOutput(ctx);
  DebugState *d = debugState(ctx);
  assert(d->displayFile && file);
  Value *ppdebug = lookupField(ctx->values->ff, internName(ctx, "$ppdebug"));
  if (!ppdebug) ppdebug = lookupField(ctx->values->ff, internName(ctx, "%24ppdebug"));
  d->markDebug = ppdebug && ppdebug->type == TString;
  d->stream = openFileRead(file);
  if (!d->stream) reportError(ctx, "Can not read file for pretty print", SevFatal, NoPosition);
  d->line = 1;
  d->column = 1;
  d->colour = ColourNone;
  d->returnColour = ColourNone;
  Stream out = ctx->io->out;
  putString(ctx, "<a name=\"", out);
  writeUrlEncoded(ctx, file);
  putString(ctx, "\">\n", out);
  putString(ctx, "<h2> File: ", out);
  writeHtmlEscaped(ctx, file);
  putString(ctx, " </h2>\n", out);
  putString(ctx, "<pre>", out);
  annotateTree(ctx, tree);
  copyRest(ctx);
  flushLineMessages(ctx);
  setColour(ctx, ColourNone);
  putString(ctx, "</pre>", out);
  fclose(d->stream);
  d->stream = nullptr;
}
