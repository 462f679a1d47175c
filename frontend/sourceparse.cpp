// The two entry points of a parse: a text in memory and a page file.
#include <cstdio>

#include "base/context.h"
#include "base/hooks.h"
#include "base/messagelist.h"
#include "frontend/parser.h"
#include "frontend/scanner.h"
#include "frontend/searchpath.h"
#include "frontend/source.h"

Node *parseText(RequestContext *ctx, const char *text) {
  resetNesting(ctx);
  beginScanner(ctx, true);
  beginDynamicText(ctx, text);
  if (ctx->formats->errorCode != ScanOk) return nullptr;
  setTextMode(ctx);
  return runParser(ctx);
}

Node *parseFile(RequestContext *ctx, const char *name, const char *searchPath, bool showErrors) {
  resetNesting(ctx);
  ctx->errors->ok = true;
  beginScanner(ctx, false);
  char found[1024];
  if (searchFile(searchPath, name, found, sizeof found) != SearchFound) return nullptr;
  beginFile(ctx, found);
  // Found by the search but not readable now: the same as not found.
  if (ctx->formats->errorCode != ScanOk) return nullptr;
  setTextMode(ctx);
  Node *tree = runParser(ctx);
  ctx->errors->marking = false;
  if (!ctx->errors->ok && showErrors) {
    showSyntaxErrorPage(ctx, tree, found);
    return nullptr;
  }
  return tree;
}
