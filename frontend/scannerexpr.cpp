// Reals, string literals and block comments: the expression rules that
// take more than a few bytes.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"

// A Real at the read position, whose digits before the "." are k bytes.
int realNumber(RequestContext *ctx, ScanText *s, Position at, long k) {
  assert(look(ctx, s, k) == '.' && isDigit(look(ctx, s, k + 1)));
  k = classLength(ctx, s, k + 1, CcDigit);
  // An exponent counts only when it has digits; otherwise E starts a name.
  if (look(ctx, s, k) == 'E') {
    long e = k + 1;
    int sign = look(ctx, s, e);
    if (sign == '+' || sign == '-') e++;
    if (isDigit(look(ctx, s, e))) k = classLength(ctx, s, e, CcDigit);
  }
  const char *text = s->cur.buffer + s->cur.pos;
  char small[128];
  size_t n = static_cast<size_t>(k);
  char *copy = n < sizeof small ? small : copyChars(ctx, text, n);
  if (copy == small) {
    memcpy(small, text, n);
    small[n] = '\0';
  }
  ctx->scanBuffer->real = strtod(copy, nullptr);
  if (copy != small) freeMemory(ctx, copy);
  s->cur.pos += k;
  setTokenText(ctx, s, at);
  return TokReal;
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
