// The common expression tokens on a short way (nextToken tries it first in
// expression mode), and the format-word identifiers the expression rules
// share with it. Only the scanner's own files include this.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"

// The identifier of a format word by its place in the formats record.
inline Identifier formatIdentifier(const FormatKeywords *f, int place) {
  switch (place) {
    case 1: return f->html;
    case 2: return f->furl;
    case 3: return f->quoted;
    case 4: return f->dbhtml;
    case 5: return f->input;
    case 6: return f->plfn;
    default: return f->hstv;
  }
}

// How quickExprToken takes a byte that starts an expression token.
enum QuickClass : uint8_t {
  QuickNone = 0,  // anything the general rule has to see
  QuickLetter,    // a name
  QuickDigit,     // a number
  QuickSingle,    // a one-byte token, in QuickTable::single
  QuickEquals,    // "=", "<", "!": one byte, or two with a "=" after it
  QuickGreater,   // ">": the end of the tag
};
struct QuickTable {
  uint8_t cls[256];
  uint8_t single[256];  // the token of a QuickSingle byte
};
constexpr QuickTable makeQuickTable() {
  QuickTable t{};
  for (int c = 0; c < 256; c++) {
    if (isLetter(c)) t.cls[c] = QuickLetter;
    if (isDigit(c)) t.cls[c] = QuickDigit;
  }
  const struct {
    char c;
    uint8_t token;
  } singles[] = {{'%', TokPercent}, {'(', TokLParen},   {')', TokRParen},   {'*', TokStar},
                 {'+', TokPlus},    {',', TokComma},    {'-', TokMinus},    {'[', TokLBracket},
                 {']', TokRBracket}};
  for (const auto &x : singles) {
    t.cls[static_cast<unsigned char>(x.c)] = QuickSingle;
    t.single[static_cast<unsigned char>(x.c)] = x.token;
  }
  t.cls[static_cast<unsigned char>('=')] = QuickEquals;
  t.cls[static_cast<unsigned char>('<')] = QuickEquals;
  t.cls[static_cast<unsigned char>('!')] = QuickEquals;
  t.cls[static_cast<unsigned char>('>')] = QuickGreater;
  return t;
}
inline constexpr QuickTable kQuick = makeQuickTable();

// The expression tokens a page has most (names, constants, format words,
// integers, operators, the ">" that ends the tag), after at most one blank,
// taken when every byte they need lies in the buffer. Leaves the scanner and
// its attribute record exactly as scanExprMode would; returns 0, having
// changed nothing, for anything else.
inline __attribute__((always_inline)) int quickExprToken(RequestContext *ctx, ScanText *s) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  long pos = s->cur.pos;
  const long fill = s->cur.fill;
  if (pos < fill && b[pos] == ' ') pos++;
  // Two bytes at least: an operator looks at the byte after it.
  if (pos + 1 >= fill) return 0;
  const unsigned c = b[pos];
  ScanBuffer *sb = ctx->scanBuffer;
  long end = pos + 1;
  int token;
  switch (kQuick.cls[c]) {
    case QuickLetter: {
      while (kWordClass.word[b[end]]) end++;
      if (end >= fill) return 0;  // the name may go on after a refill
      const char *w = s->cur.buffer + pos;
      WordCacheEntry *word = wordEntry(ctx, s, w, end - pos, wideAt(s, pos));
      if (!word) return 0;
      if (const Keyword *k = word->expr) {
        if (k->action == KwConstant) {
          token = k->token;
          break;
        }
        sb->ident = formatIdentifier(ctx->formats, k->kind);
      } else {
        sb->ident = entryIdentifier(ctx, word, w, end - pos);
      }
      token = TokIdent;
      break;
    }
    case QuickDigit: {
      // Decimal digits; a number beyond 32 bits wraps around.
      uint32_t v = static_cast<uint32_t>(c - '0');
      while (isDigit(b[end])) v = v * 10u + static_cast<uint32_t>(b[end++] - '0');
      // A "." may make it a Real, and the end of the bytes may hide digits.
      if (end >= fill || b[end] == '.') return 0;
      sb->integer = static_cast<int32_t>(v);
      token = TokInteger;
      break;
    }
    case QuickSingle:
      token = kQuick.single[c];
      break;
    case QuickEquals: {
      bool two = b[pos + 1] == '=';
      end += two;
      token = c == '=' ? (two ? TokEqEq : TokEquals)
              : c == '<' ? (two ? TokLessEq : TokLess)
                         : (two ? TokNotEq : TokNot);
      break;
    }
    case QuickGreater:
      token = TokGreater;
      break;
    default:
      return 0;
  }
  s->tokenStart = pos;
  s->cur.pos = end;
  Position at = positionAt(s, pos);
  sb->text = s->cur.buffer + pos;
  sb->length = static_cast<uint32_t>(end - pos);
  sb->position = at;
  if (token == TokGreater) {
    s->mode = ModeText;
    markAt(ctx, MarkTagEnd, at, 1);
  }
  return token;
}
