// The scanner's records, its input levels and buffering, and the dispatch of
// nextToken to the rules of the current mode.
#include "frontend/scanner.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/general.h"
#include "frontend/scannerexpr.h"
#include "frontend/scannerstate.h"
#include "frontend/source.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/usertags.h"

void defineFormatKeywords(RequestContext *ctx) {
  FormatKeywords *f = allocRecord<FormatKeywords>(ctx);
  f->lastOpen = NoPosition;
  ctx->formats = f;
  ctx->scanBuffer = allocRecord<ScanBuffer>(ctx);
  ctx->scanText = allocRecord<ScanText>(ctx);
  // The record comes zeroed: its word cache is empty for the request's
  // identifier table already, and the first word need not clear it again.
  ctx->scanText->words.table = ctx->idents;
}

// Gives back the buffer of a level; a level without one is left alone.
static void releaseLevel(RequestContext *ctx, InputLevel *level) {
  if (!level->buffer) return;
  void *storage = level->buffer;
  long count = level->size;
  releaseArray(ctx, &storage, &count, 1);
  level->buffer = nullptr;
}

void releaseFormatKeywords(RequestContext *ctx) {
  if (ScanText *s = ctx->scanText) {
    releaseLevel(ctx, &s->cur);
    for (int i = 0; i < s->depth; i++) releaseLevel(ctx, &s->saved[i]);
    freeMemory(ctx, s->stringValue);
    freeMemory(ctx, s);
  }
  freeMemory(ctx, ctx->scanBuffer);
  freeMemory(ctx, ctx->formats);
  ctx->scanText = nullptr;
  ctx->scanBuffer = nullptr;
  ctx->formats = nullptr;
}

// The level below the first source: no buffer, nothing to read.
static InputLevel emptyLevel() {
  InputLevel level{};
  level.endOfInput = true;
  return level;
}

// A fresh buffer for a new source, read from line 1.
static void startLevel(RequestContext *ctx, InputLevel *level, int slot) {
  *level = InputLevel{};
  void *storage = nullptr;
  long count = kBufferSize;
  makeArray(ctx, &storage, &count, 1);
  level->buffer = static_cast<char *>(storage);
  level->size = count;
  level->slot = slot;
  level->pos = level->fill = kReserve;
  level->buffer[kReserve] = static_cast<char>(kEndMark);
  level->line = 1;
  level->lineStart = kReserve - 1;
}

// Saves the current level, with the source input it reads from, and makes
// room for a new one. False when no more levels can be saved.
static bool pushLevel(RequestContext *ctx, ScanText *s) {
  if (s->depth >= kMaxLevels) {
    ctx->formats->errorCode = ScanTooManyLevels;
    return false;
  }
  SourceInput *in = ctx->input;
  s->cur.sourceMode = in->mode;
  s->cur.text = in->text;
  s->cur.textLength = in->textLength;
  s->saved[s->depth++] = s->cur;
  s->tagOpen = s->knownWord = -1;
  return true;
}

// Goes back to the enclosing level and to the source input it was reading.
static void popLevel(RequestContext *ctx, ScanText *s) {
  assert(s->depth > 0);
  s->cur = s->saved[--s->depth];
  s->tagOpen = s->knownWord = -1;
  if (!s->cur.buffer) return;
  SourceInput *in = ctx->input;
  in->mode = s->cur.sourceMode;
  in->text = s->cur.text;
  in->textLength = s->cur.textLength;
}

void beginScanner(RequestContext *ctx, bool withInput) {
  ScanText *s = ctx->scanText;
  // Levels left over from a run that did not reach its end.
  releaseLevel(ctx, &s->cur);
  for (int i = 0; i < s->depth; i++) releaseLevel(ctx, &s->saved[i]);
  s->depth = 0;
  s->cur = emptyLevel();
  s->mode = s->previousMode = ModeInitial;
  s->tokenStart = 0;
  s->tagOpen = s->knownWord = -1;
  s->endPosition = NoPosition;
  ctx->formats->errorCode = ScanOk;
  ctx->formats->lastOpen = NoPosition;
  if (!withInput) return;
  pushLevel(ctx, s);
  startLevel(ctx, &s->cur, 0);
  if (s->mode == ModeInitial) s->mode = ModeForm;
}

void beginFile(RequestContext *ctx, const char *name) {
  ScanText *s = ctx->scanText;
  if (!pushLevel(ctx, s)) return;
  startLevel(ctx, &s->cur, 0);
  int slot = openSource(ctx, name);
  if (slot < 1) {
    // Nothing to read: back to where the include stood.
    releaseLevel(ctx, &s->cur);
    popLevel(ctx, s);
    ctx->formats->errorCode = ScanNotOpened;
    return;
  }
  s->cur.slot = slot;
}

void closeFileLevel(RequestContext *ctx) {
  ScanText *s = ctx->scanText;
  if (!s->cur.buffer && s->depth == 0) {
    ctx->formats->errorCode = ScanNoLevel;
    return;
  }
  closeSource(ctx, s->cur.slot);
  releaseLevel(ctx, &s->cur);
  if (s->depth == 0) {
    s->cur = emptyLevel();
    ctx->formats->errorCode = ScanNoLevel;
    return;
  }
  popLevel(ctx, s);
}

bool refill(RequestContext *ctx, ScanText *s) {
  InputLevel &c = s->cur;
  s->knownWord = -1;
  if (c.endOfInput || !c.buffer) return false;
  long keep = s->tokenStart;
  assert(keep >= kReserve && keep <= c.pos && c.pos <= c.fill);
  if (s->tagOpen >= kReserve && s->tagOpen == keep - 1)
    keep = s->tagOpen;
  else
    s->tagOpen = -1;
  long delta = keep - kReserve;
  if (delta > 0) {
    memmove(c.buffer + kReserve, c.buffer + keep, static_cast<size_t>(c.fill - keep));
    c.pos -= delta;
    c.fill -= delta;
    c.lineStart -= delta;
    s->tokenStart -= delta;
    if (s->tagOpen >= 0) s->tagOpen -= delta;
  }
  long room = c.size - c.fill - 1;  // one byte stays for the end mark
  long ask = room > 0 ? static_cast<long>(powerOfTwo(floorLog2(static_cast<uint32_t>(room)))) : 0;
  if (ask < c.size / 8) {
    void *storage = c.buffer;
    long count = c.size;
    extendArray(ctx, &storage, &count, 1);
    c.buffer = static_cast<char *>(storage);
    c.size = count;
    room = c.size - c.fill - 1;
    ask = static_cast<long>(powerOfTwo(floorLog2(static_cast<uint32_t>(room))));
  }
  size_t n = readSource(ctx, c.slot, c.buffer + c.fill, static_cast<size_t>(ask));
  if (n == 0) {
    c.endOfInput = true;
    c.buffer[c.fill] = static_cast<char>(kEndMark);
    return false;
  }
  c.fill += static_cast<long>(n);
  c.bytesRead += static_cast<long>(n);
  c.buffer[c.fill] = static_cast<char>(kEndMark);
  return true;
}

WordCacheEntry *newWordEntry(RequestContext *ctx, ScanText *s, WordCacheEntry *e, const char *w,
                             long n, uint64_t low, uint64_t high) {
  if (s->words.table != ctx->idents) {
    // Entries of another table would be wrong: start afresh.
    memset(s->words.entries, 0, sizeof s->words.entries);
    memset(s->words.names, 0, sizeof s->words.names);
    s->words.table = ctx->idents;
  }
  size_t k = static_cast<size_t>(n);
  e->low = low;
  e->high = high;
  e->length = static_cast<uint32_t>(n);
  e->id = 0;
  e->tag = findTagKeyword(w, k);
  e->endTag = findEndTagKeyword(w, k);
  e->expr = findExprKeyword(w, k);
  return e;
}

Identifier keywordNameSlow(RequestContext *ctx, ScanText *s, const Keyword *k,
                           KeywordNameEntry *e) {
  // cachedIdentifier first: should the table have changed, it clears the
  // cache, these entries with it, before e is filled.
  Identifier id = cachedIdentifier(ctx, s, k->name, static_cast<long>(strlen(k->name)), false);
  if (s->words.table == ctx->idents) {
    e->keyword = k;
    e->id = id;
  }
  return id;
}

void setScanFileName(RequestContext *ctx, const char *name) { ctx->scanText->fileName = name; }

void setTextMode(RequestContext *ctx) {
  ScanText *s = ctx->scanText;
  s->previousMode = s->mode;
  s->mode = ModeText;
}

int scanMode(RequestContext *ctx) { return ctx->scanText->mode; }

int skipWhiteSlow(RequestContext *ctx, ScanText *s) {
  for (;;) {
    // White space inside the buffer, without a refill test per byte.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
    long pos = s->cur.pos, fill = s->cur.fill;
    while (pos < fill && (b[pos] == ' ' || b[pos] == '\r')) pos++;
    s->cur.pos = pos;
    s->tokenStart = pos;
    int c = look(ctx, s, 0);
    if (!isWhite(c)) return c;
    takeWhite(s, c);
  }
}

int openerTextToken(RequestContext *ctx, ScanText *s, Position at) {
  long n = s->cur.pos - s->tokenStart;
  if (s->tagOpen >= kReserve && s->tagOpen == s->tokenStart - 1) {
    // The "<" stands right before the bytes: one piece, no copy.
    assert(s->cur.buffer[s->tagOpen] == '<');
    return textToken(ctx, s->cur.buffer + s->tagOpen, n + 1, at);
  }
  return prefixedTextToken(ctx, "<", s->cur.buffer + s->tokenStart, n, at);
}

int prefixedTextToken(RequestContext *ctx, const char *prefix, const char *text, long length,
                      Position at) {
  size_t p = prefix[1] ? 2 : 1;  // "<" or "</"
  assert(strlen(prefix) == p);
  size_t n = p + static_cast<size_t>(length);
  char small[128];
  char *joined = n <= sizeof small ? small : static_cast<char *>(allocMemory(ctx, n));
  memcpy(joined, prefix, p);
  memcpy(joined + p, text, static_cast<size_t>(length));
  int token = textToken(ctx, joined, static_cast<long>(n), at);
  if (joined != small) freeMemory(ctx, joined);
  return token;
}

void illegalCharacter(RequestContext *ctx, ScanText *s) {
  int c = look(ctx, s, 0);
  assert(c >= 0);
  Position at = here(s);
  recordCodedInfo(ctx, CodeIllegalChar, SevError, at.word, at.file,
                  infoChar(static_cast<unsigned char>(c)));
  takeWhite(s, c);
}

// The end of the last source: _EndOfFile, and a message when it came inside
// a tag (only once, when the last source ends).
static int endOfInput(RequestContext *ctx, ScanText *s, Position end, bool report) {
  ScanBuffer *b = ctx->scanBuffer;
  b->text = "";
  b->length = 0;
  b->position = end;
  bool quiet = s->mode == ModeText || s->mode == ModeForm || s->mode == ModeFormValue ||
               s->mode == ModeInitial;
  if (report && !quiet) reportError(ctx, "unexpected end of file", SevError, end);
  return TokEndOfFile;
}

// One rule of the current mode: a token code, kNoToken or kEndOfLevel.
static int scanRule(RequestContext *ctx, ScanText *s) {
  s->tokenStart = s->cur.pos;
  switch (s->mode) {
    case ModeInitial:
    case ModeText: return scanTextMode(ctx, s);
    case ModeTag: return scanTagMode(ctx, s);
    case ModeStatement: return scanStatementMode(ctx, s);
    case ModeExpr: return scanExprMode(ctx, s);
    case ModeDqString:
    case ModeSqString: return scanString(ctx, s);
    case ModeComment: return scanComment(ctx, s);
    case ModeIncludeName: return scanIncludeName(ctx, s);
    case ModeQueryName: return scanQueryName(ctx, s);
    case ModeDbSection: return scanDbSection(ctx, s);
    case ModeForm:
    case ModeFormValue: return scanFormMode(ctx, s);
    default: return scanFieldReference(ctx, s);
  }
}

// The rules that gave no token and the ends of sources: scans on until a
// token or the end of the last source. Kept apart from nextToken, whose
// common case is one rule and one token.
static __attribute__((noinline)) int scanOn(RequestContext *ctx, ScanText *s, int t) {
  for (;;) {
    if (t >= 0) return t;
    if (t == kEndOfLevel) {
      Position end = here(s);
      closeFileLevel(ctx);
      // An included source has ended: go on after its include, in the mode it left.
      if (!s->cur.buffer) {
        s->endPosition = end;
        return endOfInput(ctx, s, end, true);
      }
    }
    assert(t == kNoToken || t == kEndOfLevel);
    if (!s->cur.buffer) return endOfInput(ctx, s, s->endPosition, false);
    t = scanRule(ctx, s);
  }
}

int nextToken(RequestContext *ctx) {
  ScanText *s = ctx->scanText;
  if (!s->cur.buffer) return endOfInput(ctx, s, s->endPosition, false);
  // Most tokens of a page are read in expression mode, whose rule is
  // inline, and most of the rest in text mode.
  int t;
  if (s->mode == ModeExpr)
    t = scanExprMode(ctx, s);
  else if (s->mode == ModeText)
    t = scanTextMode(ctx, s);
  else
    t = scanRule(ctx, s);
  if (t >= 0) return t;
  return scanOn(ctx, s, t);
}

void defaultAttribute(RequestContext *ctx, int token) {
  ScanBuffer *b = ctx->scanBuffer;
  Position at = b->position;
  *b = ScanBuffer{};
  b->text = "";
  b->position = at;
  if (token == TokQuotedString) b->string = makeString(ctx, "", 0);
  if (token == TokChars) b->string = makeStringView(nullptr, 0);
  if (token == TokReal) b->real = 0.0;
}

char *tokenWord(RequestContext *ctx) {
  const ScanBuffer *b = ctx->scanBuffer;
  uint32_t n = 0;
  while (n < b->length) {
    char c = b->text[n];
    if (c == ' ' || c == '\t' || c == '\n' || c == '>') break;
    n++;
  }
  return copyChars(ctx, b->text, n);
}
