// Query names, query sections after db, and database and form field
// references: the parts of a tag that follow the words dbquery, db, dbf, ff
// and ff_hstv.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/messagelist.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"

// Takes the n bytes at the read position, then white space and a ">" when
// that is what follows them. False (nothing taken) otherwise.
static bool takeWordAndClose(RequestContext *ctx, ScanText *s, long n) {
  long j = n;
  while (isWhite(look(ctx, s, j))) j++;
  if (look(ctx, s, j) != '>') return false;
  long end = s->tokenStart + j + 1;
  s->cur.pos += n;
  while (s->cur.pos < end - 1) takeWhite(s, look(ctx, s, 0));
  s->cur.pos++;
  return true;
}

int scanQueryName(RequestContext *ctx, ScanText *s) {
  int c = skipWhite(ctx, s);
  startToken(s);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  ScanBuffer *b = ctx->scanBuffer;
  if (hasClass(c, CcLetter | CcDigit)) {
    long n = classLength(ctx, s, 0, CcLetter | CcDigit);
    b->ident = bufferIdentifier(ctx, s, s->cur.pos, n);
    s->cur.pos += n;
  } else if (c == '>') {
    // No name: the ">" stays and ends the tag as the next token.
    markAt(ctx, MarkTagEnd, at, 1);
    b->ident = 0;
  } else {
    illegalCharacter(ctx, s);
    return kNoToken;
  }
  setTokenText(ctx, s, s->tagStart);
  b->kind = TKquery;
  s->mode = ModeExpr;
  return TokDbquery;
}

int scanDbSection(RequestContext *ctx, ScanText *s) {
  int c = skipWhite(ctx, s);
  startToken(s);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  if (c == '>') {
    reportError(ctx, "missing db section kind", SevError, at);
    markAt(ctx, MarkTagEnd, at, 1);
    s->cur.pos++;
    s->mode = ModeText;
    return kNoToken;
  }
  long n = keywordLength(ctx, s);
  const Keyword *k = findSectionWord(s->cur.buffer + s->cur.pos, static_cast<size_t>(n));
  if (!k) {
    illegalCharacter(ctx, s);
    return kNoToken;
  }
  s->cur.pos += n;
  setTokenText(ctx, s, s->fieldStart);
  ScanBuffer *b = ctx->scanBuffer;
  b->kind = k->kind;
  b->ident = keywordName(ctx, s, k);
  s->mode = k->mode;
  return k->token;
}

// The finished reference: TOKdbfname of the kind, back to page text.
static int fieldToken(RequestContext *ctx, ScanText *s, int kind) {
  ScanBuffer *b = ctx->scanBuffer;
  setTokenText(ctx, s, s->fieldStart);
  b->kind = static_cast<uint16_t>(kind);
  b->ident = s->fieldName;
  b->qualifier = s->qualifier;
  s->mode = ModeText;
  return TokDbfname;
}

// A field name at the read position, or the ">" that says it is missing.
static int fieldName(RequestContext *ctx, ScanText *s, int c, int nextMode,
                     const char *missing) {
  if (c == '>') {
    reportError(ctx, missing, SevError, here(s));
    s->cur.pos++;
    s->mode = ModeText;
    return kNoToken;
  }
  if (!isWordChar(c)) {
    illegalCharacter(ctx, s);
    return kNoToken;
  }
  long n = wordLength(ctx, s, 0);
  Identifier id = bufferIdentifier(ctx, s, s->cur.pos, n);
  s->cur.pos += n;
  if (s->mode == ModeDbfQualified) s->qualifier = s->fieldName;
  s->fieldName = id;
  s->mode = nextMode;
  return scanFieldReference(ctx, s);
}

// After a dbf field name: ">", a format word and ">", or "." and the name
// the first one qualifies (only once).
static int dbfFormat(RequestContext *ctx, ScanText *s, int c) {
  if (c == '>') {
    s->cur.pos++;
    return fieldToken(ctx, s, TKdbfname);
  }
  if (c == '.' && s->mode == ModeDbfFormat) {
    s->cur.pos++;
    skipWhite(ctx, s);
    s->mode = ModeDbfQualified;
    return scanFieldReference(ctx, s);
  }
  if (isLetter(c)) {
    long n = keywordLength(ctx, s);
    const Keyword *k = findFieldFormat(s->cur.buffer + s->cur.pos, static_cast<size_t>(n));
    if (k && takeWordAndClose(ctx, s, n)) return fieldToken(ctx, s, k->kind);
  }
  illegalCharacter(ctx, s);
  return kNoToken;
}

// The n bytes at the read position spell the word quoted.
static bool isQuotedWord(RequestContext *ctx, ScanText *s, long n) {
  static const char kQuoted[] = "quoted";
  if (n != 6) return false;
  for (long i = 0; i < n; i++)
    if (look(ctx, s, i) != kQuoted[i]) return false;
  return true;
}

int scanFieldReference(RequestContext *ctx, ScanText *s) {
  // The qualified name follows "." and its white space at once.
  int c = s->mode == ModeDbfQualified ? look(ctx, s, 0) : skipWhite(ctx, s);
  startToken(s);
  if (c < 0) return kEndOfLevel;
  switch (s->mode) {
    case ModeDbfName:
      return fieldName(ctx, s, c, ModeDbfFormat, "missing name of field");
    case ModeDbfQualified:
      return fieldName(ctx, s, c, ModeDbfFormat2, "missing name of field");
    case ModeDbfFormat:
    case ModeDbfFormat2:
      return dbfFormat(ctx, s, c);
    case ModeFfName:
      return fieldName(ctx, s, c, ModeFfFormat, "missing name of form field");
    case ModeHstvName:
      return fieldName(ctx, s, c, ModeHstvEnd, "missing name of form field");
    case ModeFfFormat:
      if (c == '>') {
        s->cur.pos++;
        return fieldToken(ctx, s, TKffname);
      }
      if (isLetter(c)) {
        long n = keywordLength(ctx, s);
        if (isQuotedWord(ctx, s, n) && takeWordAndClose(ctx, s, n))
          return fieldToken(ctx, s, TKffnamequoted);
      }
      break;
    case ModeHstvEnd:
      if (c == '>') {
        s->cur.pos++;
        return fieldToken(ctx, s, TKffhstv);
      }
      break;
    default:
      assert(false);
  }
  illegalCharacter(ctx, s);
  return kNoToken;
}
