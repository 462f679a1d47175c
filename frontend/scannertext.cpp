// Page text, the word after "<", and the tag words inside a tag.
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/messages.h"
#include "frontend/scannerkeywords.h"
#include "frontend/scannerstate.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/usertags.h"
#include "runtime/context.h"

namespace {

// Bytes that end a run of page text. The end mark stops the run too; a real
// byte 127 inside the data is text and the run goes on.
struct TextStops {
  bool stop[256];
};
constexpr TextStops makeTextStops() {
  TextStops t{};
  t.stop[static_cast<unsigned char>('\t')] = true;
  t.stop[static_cast<unsigned char>('\n')] = true;
  t.stop[static_cast<unsigned char>('/')] = true;
  t.stop[static_cast<unsigned char>('<')] = true;
  t.stop[kEndMark] = true;
  return t;
}
constexpr TextStops kTextStops = makeTextStops();

constexpr int kNotKeyword = -3;

}  // namespace

// The tag-word marks: the kept "<" once, then the word itself.
static void markTagWord(RequestContext *ctx, Position at) {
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

// The first byte at or after i that ends a run of page text. The end mark
// at fill guarantees one. Sixteen bytes at a time where the processor has
// the instructions, and never reading beyond the end mark.
static inline long textRunEnd(const unsigned char *b, long i, long fill) {
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t'), newline = _mm_set1_epi8('\n');
  const __m128i slash = _mm_set1_epi8('/'), open = _mm_set1_epi8('<');
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kEndMark));
  while (i + 16 <= fill) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, newline)),
                               _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash),
                                                         _mm_cmpeq_epi8(v, open)),
                                            _mm_cmpeq_epi8(v, mark)));
    if (int bits = _mm_movemask_epi8(hit)) return i + __builtin_ctz(static_cast<unsigned>(bits));
    i += 16;
  }
#else
  (void)fill;
#endif
  while (!kTextStops.stop[b[i]]) i++;
  return i;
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
