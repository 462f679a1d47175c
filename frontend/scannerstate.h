// The scanner's state record and the helpers its files share. Only the
// scanner's own files include this.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/context.h"
#include "base/messagelist.h"
#include "base/positions.h"
#include "frontend/scanattr.h"
#include "frontend/scanner.h"
#include "frontend/scannerkeywords.h"
#include "frontend/syntaxmessages.h"
#include "frontend/tokens.h"
#include "frontend/usertags.h"

struct RequestContext;
struct IdentTable;

constexpr long kBufferSize = 8448;   // a fresh buffer: 8192 bytes of reading room and more
constexpr long kReserve = 8;         // bytes kept free in front of the text
constexpr int kMaxLevels = 17;       // saved input levels: one per open source
constexpr int kStringLimit = 32767;  // longest string literal
constexpr unsigned char kEndMark = 127;  // follows the last byte read

// One source being read: its buffer and where the scanner stands in it.
// Offsets count from the start of the buffer; the line start may lie before
// it once the bytes have been moved to the front.
struct InputLevel {
  int slot;            // file slot, 0 for a text or the form input
  bool endOfInput;     // the source has delivered its last byte
  char *buffer;        // null for the level below the first source
  long size;           // bytes allocated
  long pos;            // read position
  long fill;           // end of the bytes read; buffer[fill] is the end mark
  long bytesRead;      // bytes read from the source so far
  unsigned line;       // line of the read position
  long lineStart;      // offset whose distance to a byte is that byte's column
  // The source input of the level, kept so that an include inside a text does
  // not leave the text to be read as a file once the include has ended.
  int sourceMode;
  const char *text;
  size_t textLength;
};

// Recently scanned words, by their exact bytes: most names of a page (tag
// words, variables) come again and again. A hit gives the word's keywords
// (keywords are matched exactly, as the cache is) and its identifier
// without the keyword tables' hashing or the case-folding search of the
// identifier table. An entry holds a word of up to 16 bytes, zero-padded;
// the identifier of a spelling never changes once entered, so entries stay
// right for the table they were taken from. The identifier is entered only
// when a rule asks for it, as without the cache.
// Direct-mapped: with 128 entries the few dozen words of a typical page
// still pushed one another out; 512 hold them.
constexpr int kWordCacheSize = 512;
struct WordCacheEntry {
  uint64_t low, high;  // the word's bytes, zero-padded
  uint32_t length;     // 0 for an empty entry
  Identifier id;       // 0 until a rule has asked for it
  const Keyword *tag;     // findTagKeyword of the word
  const Keyword *endTag;  // findEndTagKeyword
  const Keyword *expr;    // findExprKeyword
};
// The identifiers of keywords' payload names (Keyword::name), found by the
// keyword; kept, and cleared, with the word cache, whose table they come from.
constexpr int kKeywordNameSlots = 16;
struct KeywordNameEntry {
  const Keyword *keyword;  // null for an empty entry
  Identifier id;
};
struct WordCache {
  const IdentTable *table;  // the table the identifiers come from
  WordCacheEntry entries[kWordCacheSize];
  KeywordNameEntry names[kKeywordNameSlots];
};

struct ScanText {
  int mode;           // ScanMode
  int previousMode;   // before setTextMode, and where a comment returns to
  InputLevel cur;     // the level being read
  InputLevel saved[kMaxLevels];  // enclosing levels, innermost last
  int depth;          // saved levels in use
  const char *fileName;  // file of the positions of the current source
  long tokenStart;    // first byte of the token in progress; kept on refill
  // The "<" just read in page text while it stands right before the token in
  // progress (kept on refill with it), or -1: a "<" that turns out to be text
  // then needs no copy to be joined with what follows it.
  long tagOpen;
  // The name after the "<" that ended the last text run, which the tag
  // rules read next: its offset (-1 for none, and after any refill or change
  // of level), its end and its cache entry, so that they need not look it
  // up again.
  long knownWord;
  long knownEnd;
  WordCacheEntry *knownEntry;
  // The string literal being collected, and where it began.
  char *stringValue;  // kStringLimit bytes and a NUL
  int stringLength;
  Position stringStart;
  // dbf and ff references in progress.
  Identifier fieldName;
  Identifier qualifier;
  Position fieldStart;
  Position tagStart;  // the word of a dbquery tag
  char formByte;      // a decoded form byte, the text of its token
  Position endPosition;  // where the last source ended
  WordCache words;
};

// Result of a rule that returns no token, and of a level that has ended.
constexpr int kNoToken = -1;
constexpr int kEndOfLevel = -2;

// Character classes, one table entry per byte. The bit entries start with
// one for -1, the end of the source as look() gives it, which is in no class.
enum CharClassBit : uint8_t {
  CcLetter = 1,     // A-Z, a-z
  CcDigit = 2,      // 0-9
  CcWord = 4,       // letters, digits, "_" and "$": the bytes of a name
  CcBlank = 8,      // " " and carriage return
  CcWhite = 16,     // blanks, tab and newline
  CcTextStop = 32,  // what ends a run of page text: tab, newline, "/", "<", the end mark
};

// How an expression token starts with the byte (scanExprMode).
enum ExprClass : uint8_t {
  ExIllegal = 0,  // no token starts with it
  ExLetter,       // a name
  ExDigit,        // a number
  ExSingle,       // a token of this byte alone (CharTable::token)
  ExCompare,      // "=", "<", "!": one byte, or two with a "=" after it
  ExDouble,       // "&", "|": a token only when doubled
  ExGreater,      // ">": the end of the tag
  ExSemicolon,    // ";": the end of the tag, another tag word follows
  ExDot,          // ".": a number when a digit follows
  ExSlash,        // "/": a comment or a division
  ExQuote,        // a string literal
};

struct CharTable {
  uint8_t bits[257];   // CharClassBit, by byte + 1
  uint8_t expr[256];   // ExprClass
  uint8_t token[256];  // ExSingle, ExCompare, ExDouble: the token of the byte alone
  uint8_t token2[256]; // ExCompare, ExDouble: the token with its second byte
};
constexpr CharTable makeCharTable() {
  CharTable t{};
  for (int c = 0; c < 256; c++) {
    uint8_t b = 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) b |= CcLetter | CcWord;
    if (c >= '0' && c <= '9') b |= CcDigit | CcWord;
    if (c == '_' || c == '$') b |= CcWord;
    if (c == ' ' || c == '\r') b |= CcBlank | CcWhite;
    if (c == '\t' || c == '\n') b |= CcWhite | CcTextStop;
    if (c == '/' || c == '<' || c == kEndMark) b |= CcTextStop;
    t.bits[c + 1] = b;
    if (b & CcLetter) t.expr[c] = ExLetter;
    if (b & CcDigit) t.expr[c] = ExDigit;
  }
  const struct {
    char c;
    uint8_t cls, token, token2;
  } starts[] = {
      {'%', ExSingle, TokPercent, 0},      {'(', ExSingle, TokLParen, 0},
      {')', ExSingle, TokRParen, 0},       {'*', ExSingle, TokStar, 0},
      {'+', ExSingle, TokPlus, 0},         {',', ExSingle, TokComma, 0},
      {'-', ExSingle, TokMinus, 0},        {'[', ExSingle, TokLBracket, 0},
      {']', ExSingle, TokRBracket, 0},
      // A colon gives a token no expression accepts: always a syntax error.
      {':', ExSingle, TokDef, 0},
      {'=', ExCompare, TokEquals, TokEqEq}, {'<', ExCompare, TokLess, TokLessEq},
      {'!', ExCompare, TokNot, TokNotEq},   {'&', ExDouble, 0, TokAnd},
      {'|', ExDouble, 0, TokOr},            {'>', ExGreater, TokGreater, 0},
      {';', ExSemicolon, TokGreater, 0},    {'.', ExDot, TokDot, 0},
      {'/', ExSlash, TokSlash, 0},          {'"', ExQuote, 0, 0},
      {'\'', ExQuote, 0, 0},
  };
  for (const auto &x : starts) {
    unsigned char c = static_cast<unsigned char>(x.c);
    t.expr[c] = x.cls;
    t.token[c] = x.token;
    t.token2[c] = x.token2;
  }
  return t;
}
inline constexpr CharTable kCharTable = makeCharTable();

// Whether c, a byte or -1, is in the class.
constexpr bool hasClass(int c, uint8_t bit) { return kCharTable.bits[c + 1] & bit; }
constexpr bool isLetter(int c) { return hasClass(c, CcLetter); }
constexpr bool isDigit(int c) { return hasClass(c, CcDigit); }
constexpr bool isWordChar(int c) { return hasClass(c, CcWord); }
constexpr bool isBlank(int c) { return hasClass(c, CcBlank); }
constexpr bool isWhite(int c) { return hasClass(c, CcWhite); }
constexpr bool isTextStop(int c) { return hasClass(c, CcTextStop); }

// The first byte at or after b[i] outside the class; the end mark, in no
// class the callers ask for, stops the loop.
inline long runEnd(const unsigned char *b, long i, uint8_t bit) {
  while (kCharTable.bits[b[i] + 1] & bit) i++;
  return i;
}

// Reads more of the current source behind the bytes from tokenStart on,
// which may move in the buffer. False at the end of the source.
bool refill(RequestContext *ctx, ScanText *s);

// The byte k places after the read position, or -1 when the source ends
// before it. May refill.
inline int look(RequestContext *ctx, ScanText *s, long k) {
  while (s->cur.pos + k >= s->cur.fill)
    if (!refill(ctx, s)) return -1;
  return static_cast<unsigned char>(s->cur.buffer[s->cur.pos + k]);
}

// A word longer than this is no keyword of the db sections, field formats or
// "quoted" (the longest has 8 bytes).
constexpr long kKeywordMost = 32;

// The number of word bytes at the read position, counted no further than
// kKeywordMost + 1: enough to tell a keyword. Where a word that is none is
// dropped one byte at a time, a full count for every byte would make a long
// word cost the square of its length.
inline long keywordLength(RequestContext *ctx, ScanText *s) {
  long n = 0;
  while (n <= kKeywordMost && isWordChar(look(ctx, s, n))) n++;
  return n;
}

// The number of bytes of the class from `from` places after the read
// position on. The end mark is in no class, so the loop needs no bound.
inline long classLength(RequestContext *ctx, ScanText *s, long from, uint8_t bit) {
  for (;;) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
    long i = runEnd(b, s->cur.pos + from, bit);
    from = i - s->cur.pos;
    if (i < s->cur.fill || !refill(ctx, s)) return from;
  }
}
inline long wordLength(RequestContext *ctx, ScanText *s, long from) {
  return classLength(ctx, s, from, CcWord);
}

// The cache entry of the n bytes at w, found or made (keywords filled in),
// or null for a word the cache does not hold (empty or longer than 16
// bytes). `wide` tells that the 16 bytes from w on may be read (they lie
// in the scanner's buffer).
WordCacheEntry *newWordEntry(RequestContext *ctx, ScanText *s, WordCacheEntry *e, const char *w,
                             long n, uint64_t low, uint64_t high);
// For a key of n bytes (1 to 16): the bits of each half that hold them.
struct KeyMasks {
  uint64_t low[17], high[17];
};
constexpr KeyMasks makeKeyMasks() {
  KeyMasks m{};
  for (int n = 0; n <= 16; n++) {
    m.low[n] = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    m.high[n] = n >= 16 ? ~uint64_t{0} : n <= 8 ? 0 : (uint64_t{1} << (8 * (n - 8))) - 1;
  }
  return m;
}
inline constexpr KeyMasks kKeyMasks = makeKeyMasks();

inline WordCacheEntry *wordEntry(RequestContext *ctx, ScanText *s, const char *w, long n,
                                 bool wide) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cache keys assume it");
  if (n < 1 || n > 16) return nullptr;
  uint64_t low = 0, high = 0;
  if (wide) {
    __builtin_memcpy(&low, w, 8);
    __builtin_memcpy(&high, w + 8, 8);
    // The word's bytes are the low bytes of each half; the rest is cleared.
    low &= kKeyMasks.low[n];
    high &= kKeyMasks.high[n];
  } else {
    for (long i = 0; i < n; i++) {
      uint64_t byte = static_cast<unsigned char>(w[i]);
      if (i < 8)
        low |= byte << (8 * i);
      else
        high |= byte << (8 * (i - 8));
    }
  }
  uint64_t h = (low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full) ^
               static_cast<uint64_t>(n);
  WordCacheEntry *e = &s->words.entries[(h >> 40) % kWordCacheSize];
  if (e->length == static_cast<uint32_t>(n) && e->low == low && e->high == high &&
      s->words.table == ctx->idents)
    return e;
  return newWordEntry(ctx, s, e, w, n, low, high);
}
// The identifier of the entry's word, the n bytes at w, entered in the
// identifier table when no rule has asked for it before.
inline Identifier entryIdentifier(RequestContext *ctx, WordCacheEntry *e, const char *w, long n) {
  if (!e->id) e->id = internIdentifier(ctx, w, static_cast<size_t>(n));
  return e->id;
}
// The identifier of the n bytes at w (as internIdentifier).
inline Identifier cachedIdentifier(RequestContext *ctx, ScanText *s, const char *w, long n,
                                   bool wide) {
  WordCacheEntry *e = wordEntry(ctx, s, w, n, wide);
  if (!e) return internIdentifier(ctx, w, static_cast<size_t>(n));
  return entryIdentifier(ctx, e, w, n);
}
// The identifier of the payload name of keyword k (k->name not null), as
// cachedIdentifier gives it; the keyword's entry saves the lookup by its
// spelling. keywordNameSlow fills the entry.
Identifier keywordNameSlow(RequestContext *ctx, ScanText *s, const Keyword *k,
                           KeywordNameEntry *e);
inline Identifier keywordName(RequestContext *ctx, ScanText *s, const Keyword *k) {
  assert(k && k->name);
  KeywordNameEntry *e =
      &s->words.names[(reinterpret_cast<uintptr_t>(k) / sizeof(Keyword)) % kKeywordNameSlots];
  if (e->keyword == k && s->words.table == ctx->idents) return e->id;
  return keywordNameSlow(ctx, s, k, e);
}
// Whether the 16 bytes from the offset lie in the current buffer.
inline bool wideAt(const ScanText *s, long at) { return at + 16 <= s->cur.size; }
// The identifier of the word of n bytes at the offset of the current buffer.
inline Identifier bufferIdentifier(RequestContext *ctx, ScanText *s, long at, long n) {
  return cachedIdentifier(ctx, s, s->cur.buffer + at, n, wideAt(s, at));
}

// The position of the byte at the offset.
inline Position positionAt(const ScanText *s, long offset) {
  return makePosition(s->cur.line, static_cast<unsigned>(offset - s->cur.lineStart), s->fileName);
}
inline Position here(const ScanText *s) { return positionAt(s, s->cur.pos); }

// Consuming a newline or a tab at the read position, counted for positions.
inline void takeNewline(ScanText *s) {
  s->cur.line++;
  s->cur.lineStart = s->cur.pos;
  s->cur.pos++;
}
// Tab stops are every kTabWidth columns, from column 1.
constexpr long kTabWidth = 8;
// The column after a tab in the column.
constexpr long tabStopAfter(long column) { return ((column - 1) / kTabWidth + 1) * kTabWidth + 1; }
inline void takeTab(ScanText *s) {
  long next = tabStopAfter(s->cur.pos - s->cur.lineStart);
  s->cur.pos++;
  s->cur.lineStart = s->cur.pos - next;
}
// Consumes one white-space byte (the caller has seen it).
inline void takeWhite(ScanText *s, int c) {
  if (c == '\n')
    takeNewline(s);
  else if (c == '\t')
    takeTab(s);
  else
    s->cur.pos++;
}
// Skips white space; returns the byte after it, or -1 at the end.
int skipWhiteSlow(RequestContext *ctx, ScanText *s);
inline int skipWhite(RequestContext *ctx, ScanText *s) {
  // Most tokens follow their predecessor directly or after one blank.
  long pos = s->cur.pos;
  s->tokenStart = pos;
  if (pos + 1 < s->cur.fill) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(s->cur.buffer);
    int c = b[pos];
    if (!isWhite(c)) return c;
    int d = b[pos + 1];
    if (c == ' ' && !isWhite(d)) {
      s->cur.pos = s->tokenStart = pos + 1;
      return d;
    }
  }
  return skipWhiteSlow(ctx, s);
}

// Starts a token at the read position.
inline void startToken(ScanText *s) { s->tokenStart = s->cur.pos; }

// Fills the attribute's text and position for the bytes from tokenStart to the
// read position.
inline void setTokenText(RequestContext *ctx, ScanText *s, Position at) {
  ScanBuffer *b = ctx->scanBuffer;
  b->text = s->cur.buffer + s->tokenStart;
  b->length = static_cast<uint32_t>(s->cur.pos - s->tokenStart);
  b->position = at;
}

// An HTMLText token for the given bytes.
inline int textToken(RequestContext *ctx, const char *text, long length, Position at) {
  ScanBuffer *b = ctx->scanBuffer;
  b->position = at;
  b->node = makeTextNode(ctx, text, static_cast<int>(length), at);
  return TokHTMLText;
}
// An HTMLText token for the "<" just read and the bytes from tokenStart to
// the read position, with the blanks between them dropped.
int openerTextToken(RequestContext *ctx, ScanText *s, Position at);
// An HTMLText token for "<" or "</" followed by the bytes.
int prefixedTextToken(RequestContext *ctx, const char *prefix, const char *text, long length,
                      Position at);

// The first byte at or after i that ends a run of page text. The end mark
// at fill guarantees one. Sixteen bytes at a time where the processor has
// the instructions, and never reading beyond the end mark.
inline long textRunEnd(const unsigned char *b, long i, long fill) {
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
  while (!isTextStop(b[i])) i++;
  return i;
}

// The tag-word marks when marking is on: the kept "<" once, then the word.
void recordTagWordMarks(RequestContext *ctx, Position at);
inline void markTagWord(RequestContext *ctx, Position at) {
  if (ctx->errors->marking) recordTagWordMarks(ctx, at);
}

// Records "illegal character" for the byte at the read position and skips it.
void illegalCharacter(RequestContext *ctx, ScanText *s);

// Records a display mark when marking is on.
inline void markAt(RequestContext *ctx, int markClass, Position at, int length) {
  if (ctx->errors->marking) recordMark(ctx, markClass, at.word, at.file, length);
}

// The mode rules, in their files: each gives a token code, kNoToken or
// kEndOfLevel. A rule that has taken the first words of a longer token goes
// on with the rule of its next mode at once where that cannot repeat
// without bound.
int scanTextMode(RequestContext *ctx, ScanText *s);
int scanTagMode(RequestContext *ctx, ScanText *s);
int scanStatementMode(RequestContext *ctx, ScanText *s);
// scanExprMode is inline, in scannerexpr.h.
int scanString(RequestContext *ctx, ScanText *s);
int scanComment(RequestContext *ctx, ScanText *s);
int scanIncludeName(RequestContext *ctx, ScanText *s);
int scanQueryName(RequestContext *ctx, ScanText *s);
int scanDbSection(RequestContext *ctx, ScanText *s);
int scanFieldReference(RequestContext *ctx, ScanText *s);
int scanFormMode(RequestContext *ctx, ScanText *s);

// Comments, from any mode that allows them: at "/" with the byte after it.
// Returns true when a comment starts here (and has been begun or skipped).
bool tryComment(RequestContext *ctx, ScanText *s, int next);

// Opens a string literal at the quote at the read position.
void beginString(RequestContext *ctx, ScanText *s, int quote);

// Marks the current file for <includeonce>.
void includeOnce(RequestContext *ctx);
