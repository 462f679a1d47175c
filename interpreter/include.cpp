// The include tag: finding, parsing and running the named page.
#include "interpreter/include.h"

#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/hooks.h"
#include "base/io.h"
#include "base/messagelist.h"
#include "frontend/searchpath.h"
#include "frontend/source.h"
#include "frontend/tree.h"
#include "interpreter/stack.h"
#include "interpreter/statements.h"
#include "interpreter/trace.h"

namespace {

void traceLine(RequestContext *ctx, const char *what, const char *name) {
  putString(ctx, what, ctx->io->out);
  writeHtmlEscaped(ctx, name);
  putString(ctx, "\n", ctx->io->out);
}

// Removes blanks (spaces only) at both ends, in place.
char *trimBlanks(char *s) {
  while (*s == ' ') s++;
  size_t n = strlen(s);
  while (n && s[n - 1] == ' ') s[--n] = '\0';
  return s;
}

[[noreturn]] void includeFailed(RequestContext *ctx, const char *name, bool syntaxErrors) {
  Stream out = ctx->io->out;
  if (syntaxErrors) {
    putString(ctx, "Exit because of syntax errors in include file\n", out);
    fatalExit(ctx, "Syntax errors in include file");
  }
  const char *path = ctx->io->includePath;
  putString(ctx, "Dynamic Include File not found: \"", out);
  writeHtmlEscaped(ctx, name);
  writeHtmlEscaped(ctx, "\" using path  \"");
  putString(ctx, path ? path : "", out);
  fatalExit(ctx, "Include file not found");
}

}  // namespace

void runInclude(RequestContext *ctx, BodyNode *n) {
  Position at = nodePosition(n);
  char rendered[kIncludeNameSize + 1];
  renderWhole(ctx, rendered, kIncludeNameSize, n->body, kNullValue, kIncludeNameTooLong, at);
  if (isTracing(ctx)) traceLine(ctx, "Include ", rendered);
  char *name = trimBlanks(rendered);
  checkIncludeName(ctx, at, name);
  checkStack(ctx, at);
  const char *path = ctx->io->includePath;
  // The syntax-error page and the not-found line go to the page even when
  // this include renders part of another tag's text (a name, a statement).
  TextBuffer *rendering = currentTextBuffer(ctx);
  if (rendering) restoreOutput(ctx);
  Node *list = parseFile(ctx, name, path ? path : "", true);
  if (!list) includeFailed(ctx, name, !ctx->errors->ok);
  if (rendering) redirectOutputToString(ctx, rendering);
  // A <break> or <return> at the file's top level ends only the file.
  runStatements(ctx, list, kNullValue);
  if (isTracing(ctx)) traceLine(ctx, "End of Include ", name);
}
