// Page text, the word after "<", and the tag words inside a tag.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/messagelist.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/usertags.h"

namespace {

constexpr int kNotKeyword = -3;

}  // namespace

void recordTagWordMarks(RequestContext *ctx, Position at) {
  assert(ctx->errors->marking);
  FormatKeywords *f = ctx->formats;
  if (f->lastOpen.word != 0) {
    recordMark(ctx, MarkTagWord, f->lastOpen.word, f->lastOpen.file, 0);
    f->lastOpen = NoPosition;
  }
  recordMark(ctx, MarkTagWord, at.word, at.file, 0);
}

bool tryComment(RequestContext *ctx, ScanText *s, int next) {
  assert(look(ctx, s, 0) == '/');
  Position at = here(s);
  if (next == '*') {
    markAt(ctx, MarkCommentStart, at, 0);
    s->previousMode = s->mode;
    s->mode = ModeComment;
    s->cur.pos += 2;
    return true;
  }
  if (next != '/') return false;
  int after = look(ctx, s, 2);
  if (!isWhite(after)) return false;
  // A line comment: the rest of the line goes, with its newline.
  markAt(ctx, MarkCommentStart, at, 0);
  s->cur.pos += 2;
  for (;;) {
    // Up to the next byte that needs a look (newline, tab, the end mark)
    // without a refill test per byte.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
    long i = s->cur.pos;
    while (b[i] != '\n' && b[i] != '\t' && b[i] != kEndMark) i++;
    s->cur.pos = i;
    s->tokenStart = i;
    int c = look(ctx, s, 0);
    if (c < 0) {
      markAt(ctx, MarkCommentEnd, here(s), 0);
      return true;
    }
    if (c == '\n') {
      markAt(ctx, MarkCommentEnd, here(s), 0);
      takeNewline(s);
      return true;
    }
    takeWhite(s, c);
  }
}

// Whether the "<" at offset i opens page markup: "<" or "</" with a name
// that is neither a keyword of its kind nor a user tag, and whose end lies
// in the buffer. Sets *end to the offset after the name. Anything else
// (another byte after "<", a name that is a tag, one that may go on after a
// refill or that the word cache does not hold) is left to the tag rules.
static inline bool isMarkup(RequestContext *ctx, ScanText *s, long i, long *end) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  const bool endTag = b[i + 1] == '/';  // the end mark at the latest
  const long w = endTag ? i + 2 : i + 1;
  if (!isLetter(b[w])) return false;
  long e = runEnd(b, w + 1, CcWord);
  if (e >= s->cur.fill) return false;
  const char *name = s->cur.buffer + w;
  WordCacheEntry *word = wordEntry(ctx, s, name, e - w, wideAt(s, w));
  if (!word) return false;
  if ((endTag ? word->endTag : word->tag) ||
      userTagKind(ctx, entryIdentifier(ctx, word, name, e - w)) != NotUserTag) {
    // A tag: the tag rules read the name next.
    s->knownWord = w;
    s->knownEnd = e;
    s->knownEntry = word;
    return false;
  }
  *end = e;
  return true;
}

// The cache entry of the name at offset `at` (after "<" or "</", the read
// position or the byte after it), which the tag rules read, with its length
// in *n: the one the last text run found there, or looked up (null when the
// cache does not hold it). The lookup may refill.
static inline __attribute__((always_inline)) WordCacheEntry *tagName(RequestContext *ctx,
                                                                     ScanText *s, long at,
                                                                     long *n) {
  if (s->knownWord == at && s->words.table == ctx->idents) {
    *n = s->knownEnd - at;
    return s->knownEntry;
  }
  long skip = at - s->cur.pos;
  *n = wordLength(ctx, s, skip) - skip;
  long from = s->cur.pos + skip;  // the offsets may have moved
  return wordEntry(ctx, s, s->cur.buffer + from, *n, wideAt(s, from));
}

// Takes page text on from offset `from` (the bytes before it are text of
// the token): runs of bytes, newlines, tabs, a "/" that opens no comment,
// and the markup of the page, for as long as the bytes that decide lie in
// the buffer. Counts lines and columns as it goes, and keeps the last markup
// "<" for the display marks. Never refills, so that page text never makes
// the buffer grow: at the end of the bytes read the token ends, and the
// next one goes on there.
static void takeText(RequestContext *ctx, ScanText *s, long from) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  const long fill = s->cur.fill;
  long i = from;
  unsigned line = s->cur.line;
  long lineStart = s->cur.lineStart;
  long open = -1;  // the last markup "<" taken, with its line and line start
  unsigned openLine = 0;
  long openLineStart = 0;
  for (;;) {
    i = textRunEnd(b, i, fill);
    const unsigned c = b[i];
    if (c == '\n') {
      line++;
      lineStart = i++;
      continue;
    }
    if (c == '\t') {
      lineStart = i + 1 - tabStopAfter(i - lineStart);
      i++;
      continue;
    }
    if (c == '/') {
      // A comment starts with "/*", or "//" and white space.
      if (i + 2 >= fill || b[i + 1] == '*' || (b[i + 1] == '/' && isWhite(b[i + 2]))) break;
      i++;
      continue;
    }
    if (c == '<') {
      long end;
      if (!isMarkup(ctx, s, i, &end)) break;
      open = i;
      openLine = line;
      openLineStart = lineStart;
      i = end;
      continue;
    }
    // The end mark: a byte 127 of the page is text; the end of the bytes
    // read ends the token.
    if (i >= fill) break;
    i++;
  }
  s->cur.pos = i;
  s->cur.line = line;
  s->cur.lineStart = lineStart;
  if (open < 0) return;
  ctx->formats->lastOpen =
      makePosition(openLine, static_cast<unsigned>(open - openLineStart), s->fileName);
  s->tagOpen = -1;
}

// The token of the text from tokenStart to the read position, at `at`.
static inline __attribute__((always_inline)) int pageText(RequestContext *ctx, ScanText *s,
                                                          Position at) {
  setTokenText(ctx, s, at);
  return textToken(ctx, ctx->scanBuffer->text, ctx->scanBuffer->length, at);
}

// A name after "<" or "</" that is no tag, up to the read position: page
// text. When the "<" stands right before it, the text goes on behind it in
// the same token; otherwise the blanks between them are dropped.
static inline __attribute__((always_inline)) int markupText(RequestContext *ctx, ScanText *s,
                                                            Position at) {
  s->mode = ModeText;
  if (s->tagOpen != s->tokenStart - 1) {
    setTokenText(ctx, s, at);
    return openerTextToken(ctx, s, at);
  }
  s->tokenStart = s->tagOpen;
  s->tagOpen = -1;
  takeText(ctx, s, s->cur.pos);
  return pageText(ctx, s, at);
}

// A user-defined tag or environment under the name, or 0.
static int userTagToken(RequestContext *ctx, Identifier id) {
  switch (userTagKind(ctx, id)) {
    case UserTagPlain: return TokUserTag;
    case UserTagEnvironment: return TokUserEnvironment;
    default: return 0;
  }
}

// Runs the rule of a tag keyword of n bytes at the read position. Returns
// kNotKeyword when the bytes after the word rule the keyword out, so that
// the word is read as a name instead.
static inline __attribute__((always_inline)) int tagKeyword(RequestContext *ctx, ScanText *s,
                                                            const Keyword *k, long n, Position at) {
  ScanBuffer *b = ctx->scanBuffer;
  switch (k->action) {
    case KwToken:
      break;
    case KwInclude: {
      long j = n;
      while (isWhite(look(ctx, s, j))) j++;
      int after = look(ctx, s, j);
      if (after != '>' && j == n) return kNotKeyword;
      s->cur.pos += n;
      setTokenText(ctx, s, at);
      markTagWord(ctx, at);
      if (after != '>') {
        s->mode = ModeIncludeName;  // a static include: the name follows
        return kNoToken;
      }
      // <include: the ">" stays to be read as the end of the tag.
      while (s->cur.pos < s->tokenStart + j) takeWhite(s, look(ctx, s, 0));
      s->mode = ModeExpr;
      return TokInclude;
    }
    case KwIncludeOnce:
      s->cur.pos += n;
      markTagWord(ctx, at);
      includeOnce(ctx);
      s->mode = k->mode;
      return kNoToken;
    case KwDbquery:
      s->cur.pos += n;
      markTagWord(ctx, at);
      s->tagStart = at;
      s->mode = k->mode;
      assert(s->mode == ModeQueryName);
      return scanQueryName(ctx, s);
    case KwUpdate:
    case KwSection:
      b->kind = k->kind;
      b->ident = keywordName(ctx, s, k);
      break;
    case KwDbPrefix:
    case KwDbfPrefix:
    case KwFfPrefix:
    case KwHstvPrefix:
      // These need a byte after the word; at the end of input they are names.
      if (look(ctx, s, n) < 0) return kNotKeyword;
      s->cur.pos += n;
      s->fieldStart = at;
      s->fieldName = s->qualifier = 0;
      s->mode = k->mode;
      if (s->mode == ModeDbSection) return scanDbSection(ctx, s);
      return scanFieldReference(ctx, s);
    case KwFieldWord:
      if (look(ctx, s, n) != '>') return kNotKeyword;
      s->cur.pos += n + 1;
      setTokenText(ctx, s, at);
      markTagWord(ctx, at);
      b->kind = k->kind;
      b->ident = b->qualifier = 0;
      s->mode = k->mode;
      return k->token;
    default:
      assert(false);
  }
  s->cur.pos += n;
  setTokenText(ctx, s, at);
  markTagWord(ctx, at);
  s->mode = k->mode;
  return k->token;
}

// A word after "<" (inTag) or inside a tag, starting with a letter.
static inline __attribute__((always_inline)) int tagWord(RequestContext *ctx, ScanText *s,
                                                         Position at, bool inTag) {
  long n;
  WordCacheEntry *word = tagName(ctx, s, s->cur.pos, &n);
  const char *w = s->cur.buffer + s->cur.pos;
  const Keyword *k = word ? word->tag : findTagKeyword(w, static_cast<size_t>(n));
  if (k) {
    int t = tagKeyword(ctx, s, k, n, at);
    if (t != kNotKeyword) return t;
  }
  // The keyword's rule may have refilled: the word is looked up afresh.
  Identifier id = k || !word ? bufferIdentifier(ctx, s, s->cur.pos, n)
                             : entryIdentifier(ctx, word, w, n);
  s->cur.pos += n;
  setTokenText(ctx, s, at);
  ScanBuffer *b = ctx->scanBuffer;
  if (int t = userTagToken(ctx, id)) {
    b->ident = id;
    s->mode = ModeExpr;
    return t;
  }
  if (inTag) return markupText(ctx, s, at);
  b->ident = id;
  s->mode = ModeExpr;  // an expression statement
  return TokIdent;
}

// "/" and a name at the read position: an end tag.
static inline __attribute__((always_inline)) int endTagWord(RequestContext *ctx, ScanText *s,
                                                            Position at, bool inTag) {
  long n;
  WordCacheEntry *word = tagName(ctx, s, s->cur.pos + 1, &n);
  const char *w = s->cur.buffer + s->cur.pos + 1;
  ScanBuffer *b = ctx->scanBuffer;
  if (const Keyword *k = word ? word->endTag : findEndTagKeyword(w, static_cast<size_t>(n))) {
    s->cur.pos += 1 + n;
    setTokenText(ctx, s, at);
    markTagWord(ctx, at);
    s->mode = k->mode;
    return k->token;
  }
  Identifier id = word ? entryIdentifier(ctx, word, w, n)
                       : internIdentifier(ctx, w, static_cast<size_t>(n));
  if (userTagToken(ctx, id)) {
    s->cur.pos += 1 + n;
    setTokenText(ctx, s, at);
    b->ident = id;
    s->mode = ModeStatement;
    return TokEndUserEnvironment;
  }
  if (inTag) {
    s->cur.pos += 1 + n;
    return markupText(ctx, s, at);  // "<", "/" and the name
  }
  // Inside a tag only the "/" is taken: a division starts the expression.
  s->cur.pos++;
  setTokenText(ctx, s, at);
  s->mode = ModeExpr;
  return TokSlash;
}

// "<?" and the output tag's expression.
static int outputTag(RequestContext *ctx, ScanText *s, Position at) {
  s->cur.pos++;
  setTokenText(ctx, s, at);
  markTagWord(ctx, at);
  s->mode = ModeExpr;
  return TokOutput;
}

// The rule of tag mode, inline where page text meets a "<".
static inline __attribute__((always_inline)) int tagRule(RequestContext *ctx, ScanText *s) {
  int c = skipWhite(ctx, s);
  startToken(s);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  if (isLetter(c)) return tagWord(ctx, s, at, true);
  if (c == '?') return outputTag(ctx, s, at);
  if (c == '\\') {
    // "<\" writes a "<" that opens no tag.
    s->cur.pos++;
    setTokenText(ctx, s, at);
    s->mode = ModeText;
    return textToken(ctx, "<", 1, at);
  }
  if (c == '/') {
    int next = look(ctx, s, 1);
    if (isLetter(next)) return endTagWord(ctx, s, at, true);
    if (tryComment(ctx, s, next)) return kNoToken;
  }
  // Anything else: the "<" was text, with this byte after it.
  s->cur.pos++;
  setTokenText(ctx, s, at);
  s->mode = ModeText;
  return openerTextToken(ctx, s, at);
}

int scanTagMode(RequestContext *ctx, ScanText *s) { return tagRule(ctx, s); }

int scanStatementMode(RequestContext *ctx, ScanText *s) {
  int c;
  for (;;) {
    c = skipWhite(ctx, s);
    if (c != ';') break;
    s->cur.pos++;
  }
  startToken(s);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  if (isLetter(c)) return tagWord(ctx, s, at, false);
  switch (c) {
    case '>':
      s->cur.pos++;
      markAt(ctx, MarkTagEnd, at, 1);
      s->mode = ModeText;
      return scanTextMode(ctx, s);
    case '?':
      return outputTag(ctx, s, at);
    case '(':
      s->cur.pos++;
      setTokenText(ctx, s, at);
      s->mode = ModeExpr;
      return TokLParen;
    case '/': {
      int next = look(ctx, s, 1);
      if (tryComment(ctx, s, next)) return kNoToken;
      if (isLetter(next)) return endTagWord(ctx, s, at, false);
      break;
    }
  }
  illegalCharacter(ctx, s);
  return kNoToken;
}

int scanTextMode(RequestContext *ctx, ScanText *s) {
  startToken(s);
  int c = look(ctx, s, 0);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  if (c == '<') {
    s->tagOpen = s->cur.pos;
    s->cur.pos++;
    ctx->formats->lastOpen = at;
    s->mode = ModeTag;
    return tagRule(ctx, s);  // at once: the most frequent way on
  }
  // A "/" that opens no comment is text; the look at the byte after it may
  // have refilled, so the offset is taken afterwards.
  if (c == '/' && tryComment(ctx, s, look(ctx, s, 1))) return kNoToken;
  takeText(ctx, s, c == '/' ? s->cur.pos + 1 : s->cur.pos);
  return pageText(ctx, s, at);
}
