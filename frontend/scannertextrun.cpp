// The text run: page text taken in one loop straight into a statement list,
// with the tags that follow text most often, for the parser
// (nextTokenAfterText). Every short way here leaves the scanner exactly as
// the text and tag rules of scannertext.cpp and scannerfields.cpp would.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/usertags.h"

// Consumes page text from the read position on for as long as it is plain:
// runs of text, newlines, tabs, a "/" that opens no comment, and "<" or "</"
// with a name that is neither a keyword nor a user tag (the markup of the
// page), while every byte it needs is in the buffer. Leaves the scanner as
// the text rules would have left it after the same bytes, token by token
// (line, column, the kept "<"), and returns the number of bytes consumed.
// The bytes are the text those tokens hold: each of them is its bytes as
// they stand. Stops before anything else, which the caller scans; a stop
// at "<" or "</" with a name leaves its cache entry and end in *stop (the
// entry null for any other stop).
struct TextStop {
  WordCacheEntry *word;  // the name's entry, or null
  long end;              // the offset after the name
};
static inline long plainText(RequestContext *ctx, ScanText *s, TextStop *stop) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  const long start = s->cur.pos, fill = s->cur.fill;
  long i = start;
  unsigned line = s->cur.line;
  long lineStart = s->cur.lineStart;
  long open = -1;  // the last "<" taken, with its line and line start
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
      long column = i - lineStart;
      long next = ((column - 1) / 8 + 1) * 8 + 1;
      lineStart = ++i - next;
      continue;
    }
    if (c == '/') {
      // A comment starts with "/*", or "//" and white space; the bytes that
      // tell must be in the buffer.
      if (i + 2 >= fill) break;
      if (b[i + 1] == '*' || (b[i + 1] == '/' && isWhite(b[i + 2]))) break;
      i++;
      continue;
    }
    if (c != '<') {
      // The end mark: a byte 127 of the page is text, the end of the bytes
      // read needs a refill.
      if (i >= fill) break;
      i++;
      continue;
    }
    const unsigned d = b[i + 1];  // the end mark at the latest
    long w = i + 1;               // the name: after "<", or after "</"
    if (d == '/') w++;
    if (!isLetter(b[w])) break;
    long e = w;
    while (kWordClass.word[b[e]]) e++;
    if (e >= fill) break;  // the name may go on after a refill
    const char *name = s->cur.buffer + w;
    WordCacheEntry *word = wordEntry(ctx, s, name, e - w, wideAt(s, w));
    if (!word) break;
    if ((d == '/' ? word->endTag : word->tag) ||
        userTagKind(ctx, entryIdentifier(ctx, word, name, e - w)) != NotUserTag) {
      stop->word = word;
      stop->end = e;
      break;
    }
    open = i;
    openLine = line;
    openLineStart = lineStart;
    i = e;
  }
  s->cur.pos = s->tokenStart = i;
  s->cur.line = line;
  s->cur.lineStart = lineStart;
  if (open >= 0) {
    ctx->formats->lastOpen =
        makePosition(openLine, static_cast<unsigned>(open - openLineStart), s->fileName);
    s->tagOpen = -1;
  }
  return i - start;
}

// The end of a word that starts at i, or -1 when it may go on after a
// refill. The end mark is no word byte.
static inline long wordEnd(const unsigned char *b, long i, long fill) {
  while (kWordClass.word[b[i]]) i++;
  return i < fill ? i : -1;
}

// A field reference in its plain forms, for the keyword k (dbf or ff) of
// the "<" at the read position, whose word ends at e: one blank, the name,
// for dbf a "." and the name it qualifies right after it, then ">" or one
// blank, a format word and ">". Every byte lies in the buffer. Leaves the
// scanner and its attribute record as the field rules would (and, as they
// do, records no mark); 0, having changed nothing, for any other form.
static int quickFieldReference(RequestContext *ctx, ScanText *s, const Keyword *k, long e) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  const long pos = s->cur.pos, fill = s->cur.fill;
  const bool dbf = k->action == KwDbfPrefix;
  if (b[e] != ' ' || !kWordClass.word[b[e + 1]]) return 0;
  long first = e + 1, firstEnd = wordEnd(b, first, fill);
  if (firstEnd < 0) return 0;
  long second = -1, secondEnd = -1, at = firstEnd;
  if (dbf && b[at] == '.') {
    second = at + 1;
    if (!kWordClass.word[b[second]]) return 0;
    at = secondEnd = wordEnd(b, second, fill);
    if (at < 0) return 0;
  }
  int kind = dbf ? TKdbfname : TKffname;
  long text = at;  // the token's text: the ">", or the format word and ">"
  if (b[at] == ' ' && isLetter(b[at + 1])) {
    text = at + 1;
    at = wordEnd(b, text, fill);
    if (at < 0 || b[at] != '>') return 0;
    const char *w = s->cur.buffer + text;
    size_t n = static_cast<size_t>(at - text);
    if (dbf) {
      const Keyword *f = findFieldFormat(w, n);
      if (!f) return 0;
      kind = f->kind;
    } else {
      if (n != 6 || memcmp(w, "quoted", 6) != 0) return 0;
      kind = TKffnamequoted;
    }
  } else if (b[at] != '>') {
    return 0;
  }
  // The names are entered in the order the field rules enter them.
  Identifier name = bufferIdentifier(ctx, s, first, firstEnd - first);
  Identifier qualifier = 0;
  if (second >= 0) {
    qualifier = name;
    name = bufferIdentifier(ctx, s, second, secondEnd - second);
  }
  ctx->formats->lastOpen = positionAt(s, pos);
  s->tagOpen = pos;
  s->fieldStart = positionAt(s, pos + 1);
  s->fieldName = name;
  s->qualifier = qualifier;
  s->tokenStart = text;
  s->cur.pos = at + 1;
  ScanBuffer *sb = ctx->scanBuffer;
  sb->text = s->cur.buffer + text;
  sb->length = static_cast<uint32_t>(at + 1 - text);
  sb->position = s->fieldStart;
  sb->kind = static_cast<uint16_t>(kind);
  sb->ident = name;
  sb->qualifier = qualifier;
  s->mode = ModeText;
  return TokDbfname;
}

// "<dbquery" at the read position (its word ends at e), one blank and a
// query name of letters and digits whose end lies in the buffer: taken as
// the tag and query-name rules take it. 0, having changed nothing, for any
// other form.
static int quickQueryName(RequestContext *ctx, ScanText *s, long e) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  const long pos = s->cur.pos;
  if (b[e] != ' ') return 0;
  long name = e + 1, end = name;
  while (isLetter(b[end]) || isDigit(b[end])) end++;
  if (end == name || end >= s->cur.fill) return 0;
  ctx->formats->lastOpen = positionAt(s, pos);
  s->tagOpen = pos;
  Position at = positionAt(s, pos + 1);
  markTagWord(ctx, at);
  s->tagStart = at;
  ScanBuffer *sb = ctx->scanBuffer;
  sb->ident = bufferIdentifier(ctx, s, name, end - name);
  s->tokenStart = name;
  s->cur.pos = end;
  sb->text = s->cur.buffer + name;
  sb->length = static_cast<uint32_t>(end - name);
  sb->position = at;
  sb->kind = TKquery;
  s->mode = ModeExpr;
  return TokDbquery;
}

// Takes the tag token that starts after the "<" at the read position and
// ends at `end`, as the tag rules leave it: the "<" kept just before the
// token (and for the marks), the token's text and position, the tag-word
// marks; then the mode. Returns the token.
static inline int takeTagToken(RequestContext *ctx, ScanText *s, long end, int mode, int token) {
  long pos = s->cur.pos;
  ctx->formats->lastOpen = positionAt(s, pos);
  s->tagOpen = pos;
  s->tokenStart = pos + 1;
  s->cur.pos = end;
  Position at = positionAt(s, pos + 1);
  ScanBuffer *sb = ctx->scanBuffer;
  sb->text = s->cur.buffer + pos + 1;
  sb->length = static_cast<uint32_t>(end - pos - 1);
  sb->position = at;
  markTagWord(ctx, at);
  s->mode = mode;
  return token;
}

// The tags that follow page text most often, taken without the general
// step when every byte they need is in the buffer: "<?", a keyword tag whose
// rule is its token alone or its token with a kind and a name, and the end
// tag of a keyword. Each leaves the scanner, its attribute record and the
// marks exactly as the tag rules would. Returns the token code, or 0, having
// changed nothing, for any other case.
static inline int quickTag(RequestContext *ctx, ScanText *s, const TextStop &stop) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  long pos = s->cur.pos, fill = s->cur.fill;
  if (pos >= fill || b[pos] != '<') return 0;
  unsigned d = b[pos + 1];  // the end mark at the latest
  // "<?": the token is the "?".
  if (d == '?') return takeTagToken(ctx, s, pos + 2, ModeExpr, TokOutput);
  WordCacheEntry *word = stop.word;
  long e = stop.end;
  if (!word) {
    long w = pos + 1;  // the name: after "<", or after "</"
    if (d == '/') w++;
    if (!isLetter(b[w])) return 0;
    e = w;
    while (kWordClass.word[b[e]]) e++;
    if (e >= fill) return 0;  // the name may go on after a refill
    word = wordEntry(ctx, s, s->cur.buffer + w, e - w, wideAt(s, w));
    if (!word) return 0;
  }
  const Keyword *k = d == '/' ? word->endTag : word->tag;
  if (!k) return 0;
  if (d != '/' && (k->action == KwDbfPrefix || k->action == KwFfPrefix))
    return quickFieldReference(ctx, s, k, e);
  if (d != '/' && k->action == KwDbquery) return quickQueryName(ctx, s, e);
  // An end tag of a keyword, or a keyword tag of a plain token: the token
  // is the word (from the "/" of an end tag on).
  bool named = k->action == KwUpdate || k->action == KwSection;
  if (d != '/' && k->action != KwToken && !named) return 0;
  if (d != '/' && named) {
    // The kind and the identifier of its name go with the token.
    ScanBuffer *sb = ctx->scanBuffer;
    sb->kind = k->kind;
    sb->ident = keywordName(ctx, s, k);
  }
  return takeTagToken(ctx, s, e, k->mode, k->token);
}

// A ">" after blanks in statement mode, which ends the tag that ";" went on
// with: taken as the statement rule takes it (the tag-end mark, on to page
// text) when its bytes are in the buffer. False, with nothing changed,
// otherwise.
static inline bool quickStatementEnd(RequestContext *ctx, ScanText *s) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
  long pos = s->cur.pos;
  while (b[pos] == ' ') pos++;  // the end mark stops the loop
  if (pos >= s->cur.fill || b[pos] != '>') return false;
  Position at = positionAt(s, pos);
  s->cur.pos = s->tokenStart = pos + 1;
  markAt(ctx, MarkTagEnd, at, 1);
  s->mode = ModeText;
  return true;
}

// Links the node behind *last (or makes it the head of an empty list) and
// moves *last on to it.
static inline void linkNode(Node **head, Node **last, Node *node) {
  if (*last)
    (*last)->next = node;
  else
    *head = node;
  *last = node;
}

// Appends the n bytes to the text node *last, or links a new one behind it.
static inline void appendText(RequestContext *ctx, Node **head, Node **last, const char *bytes,
                              long n) {
  size_t k = static_cast<size_t>(n);
  if (extendTextQuick(ctx->nodePool, *last, bytes, k) || extendTextNode(ctx, *last, bytes, k))
    return;
  linkNode(head, last, makeTextNode(ctx, bytes, static_cast<int>(n), NoPosition));
}

int nextTokenAfterText(RequestContext *ctx, Node **head, Node **tail) {
  ScanText *s = ctx->scanText;
  Node *last = *tail;
  assert(!last || !last->next);
  assert(last || !*head);
  for (;;) {
    if (s->mode == ModeStatement && s->cur.buffer) quickStatementEnd(ctx, s);
    TextStop stop{nullptr, 0};
    if (s->mode == ModeText && s->cur.buffer) {
      long start = s->cur.pos;
      // Taken before anything can refill and move the bytes.
      if (long n = plainText(ctx, s, &stop))
        appendText(ctx, head, &last, s->cur.buffer + start, n);
    }
    int t = s->mode == ModeText ? quickTag(ctx, s, stop) : 0;
    if (!t) t = nextToken(ctx);
    if (t != TokHTMLText) {
      *tail = last;
      return t;
    }
    Node *text = ctx->scanBuffer->node;
    assert(text && !text->next);
    if (!absorbTextNode(ctx, last, text)) linkNode(head, &last, text);
  }
}
