// The rules of expression mode, inline, for the dispatch of nextToken: most
// tokens of a page are read by them. Only the scanner's own files include
// this.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "base/fixednames.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"

// A Real at the read position, whose digits before the "." are k bytes
// (scannerexpr.cpp).
int realNumber(RequestContext *ctx, ScanText *s, Position at, long k);

// The identifier of a format word by its place in the keyword table:
// html, furl, quoted, dbhtml, input, plfn, hstv from 1, as the fixed names
// list them.
inline Identifier formatIdentifier(int place) {
  static_assert(fixedName("hstv") == kFirstFormatName + 6, "seven format words");
  return kFirstFormatName + (place >= 1 && place <= 6 ? place - 1 : 6);
}

// The name at the read position, n bytes: a constant keyword, a format
// word or Ident (with its identifier in the attribute record).
inline __attribute__((always_inline)) int exprName(RequestContext *ctx, ScanText *s, long n) {
  const char *w = s->cur.buffer + s->cur.pos;
  WordCacheEntry *word = wordEntry(ctx, s, w, n, wideAt(s, s->cur.pos));
  const Keyword *k = word ? word->expr : findExprKeyword(w, static_cast<size_t>(n));
  if (k && k->action == KwConstant) return k->token;
  ctx->scanBuffer->ident = k      ? formatIdentifier(k->kind)
                           : word ? entryIdentifier(ctx, word, w, n)
                                  : internIdentifier(ctx, w, static_cast<size_t>(n));
  return TokIdent;
}

// The Integer of the n digits at the read position; a number beyond 32
// bits wraps around.
inline __attribute__((always_inline)) int integer(RequestContext *ctx, ScanText *s, long n) {
  const char *text = s->cur.buffer + s->cur.pos;
  uint32_t v = 0;
  for (long i = 0; i < n; i++) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  ctx->scanBuffer->integer = static_cast<int32_t>(v);
  return TokInteger;
}

// The rule of expression mode: a token code, or kNoToken after a comment,
// the opening quote of a string or an illegal character. Each case leaves
// the token's length in n; the bytes are taken and the attribute's text and
// position set in one place at the end.
inline __attribute__((always_inline)) int scanExprMode(RequestContext *ctx, ScanText *s) {
  int c = skipWhite(ctx, s);
  if (c < 0) return kEndOfLevel;
  long n = 1;
  int token;
  switch (kCharTable.expr[c]) {
    case ExLetter:
      n = wordLength(ctx, s, 0);
      token = exprName(ctx, s, n);
      break;
    case ExDigit:
      n = classLength(ctx, s, 0, CcDigit);
      if (look(ctx, s, n) == '.' && isDigit(look(ctx, s, n + 1)))
        return realNumber(ctx, s, here(s), n);
      token = integer(ctx, s, n);
      break;
    case ExSingle:
      token = kCharTable.token[c];
      break;
    case ExCompare:
      if (look(ctx, s, 1) == '=') {
        n = 2;
        token = kCharTable.token2[c];
      } else {
        token = kCharTable.token[c];
      }
      break;
    case ExDouble:
      if (look(ctx, s, 1) != c) {
        illegalCharacter(ctx, s);
        return kNoToken;
      }
      n = 2;
      token = kCharTable.token2[c];
      break;
    case ExGreater:
      s->mode = ModeText;
      markAt(ctx, MarkTagEnd, here(s), 1);
      token = TokGreater;
      break;
    case ExSemicolon:
      // Ends this tag and lets another tag word follow: two tags in one.
      s->mode = ModeStatement;
      token = TokGreater;
      break;
    case ExDot:
      if (isDigit(look(ctx, s, 1))) return realNumber(ctx, s, here(s), 0);
      token = TokDot;
      break;
    case ExSlash:
      if (tryComment(ctx, s, look(ctx, s, 1))) return kNoToken;
      token = TokSlash;
      break;
    case ExQuote:
      beginString(ctx, s, c);
      return kNoToken;
    default:
      illegalCharacter(ctx, s);
      return kNoToken;
  }
  Position at = here(s);
  s->cur.pos += n;
  setTokenText(ctx, s, at);
  return token;
}
