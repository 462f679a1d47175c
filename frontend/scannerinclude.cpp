// Static includes and <includeonce>: another file's bytes scanned in place of
// the include tag.
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/scannerstate.h"
#include "frontend/searchpath.h"
#include "frontend/source.h"
#include "frontend/syntaxmessages.h"

// A byte that may stand in the file name of a static include.
static bool isIncludeNameChar(int c) {
  return isLetter(c) || isDigit(c) || (c > 0 && strchr("$%./:@_", c) != nullptr);
}

void includeOnce(RequestContext *ctx) {
  SourceInput *in = ctx->input;
  // The page itself was opened by no include and marks nothing.
  if (const char *name = in->includeNames[in->level]) markIncludedOnce(ctx, name);
}

// The search failed (or the found file could not be opened): the reason with
// the name, then the path that was searched.
static void reportIncludeFailure(RequestContext *ctx, int code, const char *name, Position at) {
  const char *path = ctx->io->includePath;
  recordTextInfo(ctx, searchResultText(code), SevError, at.word, at.file, infoText(name));
  recordTextInfo(ctx, "Include Path is ", SevInfo, at.word, at.file, infoPathList(path));
}

static void staticInclude(RequestContext *ctx, ScanText *s, const char *name, Position at,
                          Position close) {
  s->mode = ModeText;
  checkIncludeName(ctx, at, name);
  bool marking = ctx->errors->marking;
  if (!marking && isIncludedOnce(ctx, name)) return;
  char found[1024];
  int code = searchFile(ctx->io->includePath, name, found, sizeof found);
  if (marking) {
    recordIncludeMark(ctx, code == SearchFound ? found : "", at.word, at.file);
    recordMark(ctx, MarkTagEnd, close.word, close.file, 1);
  }
  if (code != SearchFound) {
    reportIncludeFailure(ctx, code, name, at);
    return;
  }
  beginFile(ctx, found);
  if (ctx->formats->errorCode != ScanOk) {
    // Found a moment ago and not readable now: reported as not found.
    ctx->formats->errorCode = ScanOk;
    reportIncludeFailure(ctx, SearchNotFound, name, at);
    return;
  }
  SourceInput *in = ctx->input;
  in->includeNames[in->level] = copyString(ctx, name);
}

int scanIncludeName(RequestContext *ctx, ScanText *s) {
  int c = skipWhite(ctx, s);
  startToken(s);
  if (c < 0) return kEndOfLevel;
  long n = 0;
  while (isIncludeNameChar(look(ctx, s, n))) n++;
  long j = n;
  while (n > 0 && isWhite(look(ctx, s, j))) j++;
  if (n == 0 || look(ctx, s, j) != '>') {
    illegalCharacter(ctx, s);
    return kNoToken;
  }
  Position at = here(s);
  s->cur.pos += n;
  setTokenText(ctx, s, at);
  char *name = tokenWord(ctx);
  while (s->cur.pos < s->tokenStart + j) takeWhite(s, look(ctx, s, 0));
  Position close = here(s);
  s->cur.pos++;
  staticInclude(ctx, s, name, at, close);
  freeMemory(ctx, name);
  return kNoToken;
}
