// Expressions inside tags, string literals and block comments.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/scannerexprquick.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"

// A one- or two-byte operator: `two` when the second byte follows.
static int operatorToken(RequestContext *ctx, ScanText *s, Position at, int second, int one,
                         int two) {
  bool both = look(ctx, s, 1) == second;
  s->cur.pos += both ? 2 : 1;
  setTokenText(ctx, s, at);
  return both ? two : one;
}

// A one-byte token at the read position.
static int singleToken(RequestContext *ctx, ScanText *s, Position at, int token) {
  s->cur.pos++;
  setTokenText(ctx, s, at);
  return token;
}

// An Integer or a Real at the read position (a digit, or "." and a digit).
static int number(RequestContext *ctx, ScanText *s, Position at) {
  long k = 0;
  while (isDigit(look(ctx, s, k))) k++;
  bool real = false;
  if (look(ctx, s, k) == '.' && isDigit(look(ctx, s, k + 1))) {
    real = true;
    k++;
    while (isDigit(look(ctx, s, k))) k++;
    // An exponent counts only when it has digits; otherwise E starts a name.
    if (look(ctx, s, k) == 'E') {
      long e = k + 1;
      int sign = look(ctx, s, e);
      if (sign == '+' || sign == '-') e++;
      if (isDigit(look(ctx, s, e))) {
        while (isDigit(look(ctx, s, e))) e++;
        k = e;
      }
    }
  }
  const char *text = s->cur.buffer + s->cur.pos;
  ScanBuffer *b = ctx->scanBuffer;
  if (real) {
    char small[128];
    size_t n = static_cast<size_t>(k);
    char *copy = n < sizeof small ? small : copyChars(ctx, text, n);
    if (copy == small) {
      memcpy(small, text, n);
      small[n] = '\0';
    }
    b->real = strtod(copy, nullptr);
    if (copy != small) freeMemory(ctx, copy);
  } else {
    // Decimal digits; a number beyond 32 bits wraps around.
    uint32_t v = 0;
    for (long i = 0; i < k; i++) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
    b->integer = static_cast<int32_t>(v);
  }
  s->cur.pos += k;
  setTokenText(ctx, s, at);
  return real ? TokReal : TokInteger;
}

// A name inside an expression: a constant keyword, a format word or Ident.
static int exprName(RequestContext *ctx, ScanText *s, Position at) {
  long n = wordLength(ctx, s, 0);
  const char *w = s->cur.buffer + s->cur.pos;
  WordCacheEntry *word = wordEntry(ctx, s, w, n, wideAt(s, s->cur.pos));
  const Keyword *k = word ? word->expr : findExprKeyword(w, static_cast<size_t>(n));
  ScanBuffer *b = ctx->scanBuffer;
  if (k && k->action == KwConstant) {
    s->cur.pos += n;
    setTokenText(ctx, s, at);
    return k->token;
  }
  b->ident = k      ? formatIdentifier(ctx->formats, k->kind)
             : word ? entryIdentifier(ctx, word, w, n)
                    : internIdentifier(ctx, w, static_cast<size_t>(n));
  s->cur.pos += n;
  setTokenText(ctx, s, at);
  return TokIdent;
}

void beginString(RequestContext *ctx, ScanText *s, int quote) {
  Position at = here(s);
  if (!s->stringValue) s->stringValue = static_cast<char *>(allocMemory(ctx, kStringLimit + 1));
  s->stringLength = 0;
  s->stringStart = at;
  markAt(ctx, MarkStringStart, at, 0);
  s->mode = quote == '"' ? ModeDqString : ModeSqString;
  s->cur.pos++;
}

int scanExprMode(RequestContext *ctx, ScanText *s) {
  int c = skipWhite(ctx, s);
  startToken(s);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  if (isDigit(c)) return number(ctx, s, at);
  if (isLetter(c)) return exprName(ctx, s, at);
  switch (c) {
    case '>':
      s->mode = ModeText;
      markAt(ctx, MarkTagEnd, at, 1);
      return singleToken(ctx, s, at, TokGreater);
    case ';':
      // Ends this tag and lets another tag word follow: two tags in one.
      s->mode = ModeStatement;
      return singleToken(ctx, s, at, TokGreater);
    case '!': return operatorToken(ctx, s, at, '=', TokNot, TokNotEq);
    case '<': return operatorToken(ctx, s, at, '=', TokLess, TokLessEq);
    case '=': return operatorToken(ctx, s, at, '=', TokEquals, TokEqEq);
    case '%': return singleToken(ctx, s, at, TokPercent);
    case '(': return singleToken(ctx, s, at, TokLParen);
    case ')': return singleToken(ctx, s, at, TokRParen);
    case '*': return singleToken(ctx, s, at, TokStar);
    case '+': return singleToken(ctx, s, at, TokPlus);
    case ',': return singleToken(ctx, s, at, TokComma);
    case '-': return singleToken(ctx, s, at, TokMinus);
    case '[': return singleToken(ctx, s, at, TokLBracket);
    case ']': return singleToken(ctx, s, at, TokRBracket);
    // A colon gives a token no expression accepts: always a syntax error.
    case ':': return singleToken(ctx, s, at, TokDef);
    case '&':
      if (look(ctx, s, 1) == '&') return operatorToken(ctx, s, at, '&', TokAnd, TokAnd);
      break;
    case '|':
      if (look(ctx, s, 1) == '|') return operatorToken(ctx, s, at, '|', TokOr, TokOr);
      break;
    case '.':
      if (isDigit(look(ctx, s, 1))) return number(ctx, s, at);
      return singleToken(ctx, s, at, TokDot);
    case '/':
      if (tryComment(ctx, s, look(ctx, s, 1))) return kNoToken;
      return singleToken(ctx, s, at, TokSlash);
    case '"':
    case '\'':
      beginString(ctx, s, c);
      return kNoToken;
  }
  illegalCharacter(ctx, s);
  return kNoToken;
}

// Appends to the literal, cutting what would go beyond its limit.
static void appendString(ScanText *s, const char *bytes, long n) {
  long room = kStringLimit - s->stringLength;
  if (n > room) n = room;
  if (n <= 0) return;
  memcpy(s->stringValue + s->stringLength, bytes, static_cast<size_t>(n));
  s->stringLength += static_cast<int>(n);
}

// The collected literal as QuotedString, at the place where it began.
static int finishString(RequestContext *ctx, ScanText *s) {
  ScanBuffer *b = ctx->scanBuffer;
  b->string = makeString(ctx, s->stringValue, s->stringLength);
  b->text = b->string.str.text;
  b->length = static_cast<uint32_t>(s->stringLength);
  b->position = s->stringStart;
  s->mode = ModeExpr;
  return TokQuotedString;
}

// The byte a backslash escape stands for.
static char escapedByte(int c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 'b': return '\b';
    case 't': return '\t';
    case 'f':
    case '0': return '\f';
    default: return static_cast<char>(c);
  }
}

int scanString(RequestContext *ctx, ScanText *s) {
  const unsigned char quote = s->mode == ModeDqString ? '"' : '\'';
  for (;;) {
    startToken(s);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
    long i = s->cur.pos;
    while (b[i] != quote && b[i] != '\\' && b[i] != '\t' && b[i] != '\n' && b[i] != kEndMark)
      i++;
    if (i > s->cur.pos) {
      appendString(s, s->cur.buffer + s->cur.pos, i - s->cur.pos);
      s->cur.pos = i;
      startToken(s);
    }
    int c = look(ctx, s, 0);
    if (c < 0) return kEndOfLevel;
    Position at = here(s);
    if (c == quote) {
      s->cur.pos++;
      markAt(ctx, MarkStringEnd, at, 1);
      return finishString(ctx, s);
    }
    switch (c) {
      case '\n':
        reportError(ctx, "unclosed string", SevError, s->stringStart);
        markAt(ctx, MarkStringEnd, at, 0);
        takeNewline(s);
        return finishString(ctx, s);
      case '\t':
        appendString(s, "\t", 1);
        takeTab(s);
        break;
      case '\\': {
        int next = look(ctx, s, 1);
        if (next < 0 || next == '\n') {
          // A backslash that escapes nothing has no rule.
          illegalCharacter(ctx, s);
          break;
        }
        char e = escapedByte(next);
        appendString(s, &e, 1);
        s->cur.pos++;
        takeWhite(s, next);
        break;
      }
      default:
        // A byte 127 of the source.
        appendString(s, s->cur.buffer + s->cur.pos, 1);
        s->cur.pos++;
        break;
    }
  }
}

int scanComment(RequestContext *ctx, ScanText *s) {
  for (;;) {
    startToken(s);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
    long i = s->cur.pos;
    while (b[i] != '*' && b[i] != '\n' && b[i] != '\t' && b[i] != kEndMark) i++;
    s->cur.pos = i;
    startToken(s);
    int c = look(ctx, s, 0);
    if (c < 0) return kEndOfLevel;
    if (c == '*' && look(ctx, s, 1) == '/') {
      markAt(ctx, MarkCommentEnd, here(s), 2);
      s->cur.pos += 2;
      s->mode = s->previousMode;
      return kNoToken;
    }
    takeWhite(s, c);
  }
}
