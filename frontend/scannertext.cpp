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

void markTagWord(RequestContext *ctx, Position at) {
  if (!ctx->errors->marking) return;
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

int scanTextMode(RequestContext *ctx, ScanText *s) {
  startToken(s);
  int c = look(ctx, s, 0);
  if (c < 0) return kEndOfLevel;
  Position at = here(s);
  switch (c) {
    case '\n':
      takeNewline(s);
      break;
    case '\t':
      takeTab(s);
      break;
    case '<':
      s->tagOpen = s->cur.pos;
      s->cur.pos++;
      ctx->formats->lastOpen = at;
      s->mode = ModeTag;
      return scanTagMode(ctx, s);  // at once: the most frequent way on
    case '/':
      if (tryComment(ctx, s, look(ctx, s, 1))) return kNoToken;
      s->cur.pos++;
      break;
    default:
      for (;;) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
        long i = textRunEnd(b, s->cur.pos, s->cur.fill);
        s->cur.pos = i;
        if (b[i] != kEndMark) break;
        if (i < s->cur.fill) {
          s->cur.pos++;  // a byte 127 of the page
          continue;
        }
        if (!refill(ctx, s)) break;
      }
      if (look(ctx, s, 0) == '\n') takeNewline(s);
      break;
  }
  setTokenText(ctx, s, at);
  return textToken(ctx, ctx->scanBuffer->text, ctx->scanBuffer->length, at);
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
static int tagKeyword(RequestContext *ctx, ScanText *s, const Keyword *k, long n, Position at) {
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
      return kNoToken;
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
      return kNoToken;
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
static int tagWord(RequestContext *ctx, ScanText *s, Position at, bool inTag) {
  long n = wordLength(ctx, s, 0);
  const char *w = s->cur.buffer + s->cur.pos;
  WordCacheEntry *word = wordEntry(ctx, s, w, n, wideAt(s, s->cur.pos));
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
  if (inTag) {
    s->mode = ModeText;
    return openerTextToken(ctx, s, at);
  }
  b->ident = id;
  s->mode = ModeExpr;  // an expression statement
  return TokIdent;
}

// "/" and a name at the read position: an end tag.
static int endTagWord(RequestContext *ctx, ScanText *s, Position at, bool inTag) {
  long n = wordLength(ctx, s, 1) - 1;
  const char *w = s->cur.buffer + s->cur.pos + 1;
  ScanBuffer *b = ctx->scanBuffer;
  WordCacheEntry *word = wordEntry(ctx, s, w, n, wideAt(s, s->cur.pos + 1));
  if (const Keyword *k = word ? word->endTag : findEndTagKeyword(w, static_cast<size_t>(n))) {
    s->cur.pos += 1 + n;
    setTokenText(ctx, s, at);
    markTagWord(ctx, at);
    s->mode = k->mode;
    return k->token;
  }
  Identifier id = word ? entryIdentifier(ctx, word, w, n) : internIdentifier(ctx, w, static_cast<size_t>(n));
  if (userTagToken(ctx, id)) {
    s->cur.pos += 1 + n;
    setTokenText(ctx, s, at);
    b->ident = id;
    s->mode = ModeStatement;
    return TokEndUserEnvironment;
  }
  if (inTag) {
    s->cur.pos += 1 + n;
    setTokenText(ctx, s, at);
    s->mode = ModeText;
    return openerTextToken(ctx, s, at);  // "<", "/" and the name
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

int scanTagMode(RequestContext *ctx, ScanText *s) {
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
    if (tryComment(ctx, s, next)) return kNoToken;
    if (isLetter(next)) return endTagWord(ctx, s, at, true);
  }
  // Anything else: the "<" was text, with this byte after it.
  s->cur.pos++;
  setTokenText(ctx, s, at);
  s->mode = ModeText;
  return openerTextToken(ctx, s, at);
}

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
