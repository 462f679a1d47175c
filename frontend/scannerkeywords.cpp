// The tag, end-tag, expression and format keyword tables and their lookups.
#include "frontend/scannerkeywords.h"

#include <cassert>
#include <cstring>

#include "frontend/scanner.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"

namespace {

// Turns a table row into a Keyword while compiling, then answers lookups of scanned bytes in five
// separate keyword tables. Each table gets its own index, built by buildIndex, and the exported
// finders pass that index and its table to a shared find. A lookup first tests whether any keyword
// has that first byte and length, then hashes, probes and compares the bytes. The result points
// into a constant table and carries the token, next mode and kind for the scanner's rules; null
// means no keyword. Tables and indexes are constant, so lookups share no changing state and need
// no set-up call.
constexpr Keyword kw(const char *w, uint8_t action, int token, int mode, int kind = 0,
                     const char *name = nullptr) {
  // The length is counted here so that find can compare lengths without measuring the word again.
  uint8_t n = 0;
  while (w[n]) n++;
  // The casts narrow silently: token and mode must fit in 8 bits, kind in 16.
  return Keyword{w, n, action, static_cast<uint8_t>(token), static_cast<uint8_t>(mode),
                 static_cast<uint16_t>(kind), name};
}

// Words match whole, so row order does not matter: "db" never matches the start of "dbhead". The
// prefix words db, dbf, ff and ff_hstv carry token 0 because their token comes from the rule of
// the mode they switch to. "dbhead" and "db" followed by "head" thus reach the same kind, TKhead,
// by two ways.
constexpr Keyword kTagKeywords[] = {
    kw("if", KwToken, TokIf, ModeExpr),
    kw("then", KwToken, TokThen, ModeStatement),
    kw("else", KwToken, TokElse, ModeStatement),
    kw("ifempty", KwToken, TokIfempty, ModeExpr),
    kw("while", KwToken, TokWhile, ModeExpr),
    kw("let", KwToken, TokLet, ModeExpr),
    kw("assign", KwToken, TokAssign, ModeExpr),
    kw("def", KwToken, TokDef, ModeExpr),
    kw("defenv", KwToken, TokDefenv, ModeExpr),
    kw("defbody", KwToken, TokDefbody, ModeStatement),
    kw("return", KwToken, TokReturn, ModeExpr),
    kw("break", KwToken, TokBreak, ModeStatement),
    kw("mail", KwToken, TokMail, ModeExpr),
    kw("shell", KwToken, TokShell, ModeExpr),
    kw("include", KwInclude, TokInclude, ModeExpr),
    kw("includeonce", KwIncludeOnce, 0, ModeStatement),
    kw("dbquery", KwDbquery, TokDbquery, ModeQueryName, TKquery),
    kw("dbupdate", KwUpdate, TokDbupdate, ModeExpr, TKupdate, "update"),
    kw("dbdatabase", KwUpdate, TokDbupdate, ModeExpr, TKdatabase, "database"),
    kw("dbstamp", KwUpdate, TokDbupdate, ModeExpr, TKstamp, "stamp"),
    kw("dbhead", KwSection, TokDbSection, ModeStatement, TKhead, "head"),
    kw("dbtop", KwSection, TokDbSection, ModeStatement, TKtop, "top"),
    kw("dbbody", KwSection, TokDbSection, ModeStatement, TKbody, "body"),
    kw("dbrow", KwSection, TokDbSection, ModeStatement, TKrowbegin, "rowbegin"),
    kw("dbcolumn", KwSection, TokDbSection, ModeStatement, TKcolumn, "column"),
    kw("dbrowend", KwSection, TokDbSection, ModeStatement, TKrowend, "rowend"),
    kw("dbfoot", KwSection, TokDbSection, ModeStatement, TKfoot, "foot"),
    kw("dbsep", KwSection, TokDbSection, ModeStatement, TKsep, "altquery"),
    kw("dbempty", KwSection, TokDbSection, ModeStatement, TKempty, "empty"),
    kw("db", KwDbPrefix, 0, ModeDbSection),
    kw("dbf", KwDbfPrefix, 0, ModeDbfName),
    kw("ff", KwFfPrefix, 0, ModeFfName),
    kw("ff_hstv", KwHstvPrefix, 0, ModeHstvName),
    kw("field", KwFieldWord, TokDbfname, ModeText, TKfield),
    kw("fname", KwFieldWord, TokDbfname, ModeText, TKfname),
};

// The four db end words share TokEndDb, so the token alone does not tell which one was written.
// Those for mail, shell and include go on in ModeExpr, so an expression can follow the word.
constexpr Keyword kEndTagKeywords[] = {
    kw("if", KwToken, TokEndIf, ModeStatement),
    kw("while", KwToken, TokEndWhile, ModeStatement),
    kw("def", KwToken, TokEndDef, ModeStatement),
    kw("defenv", KwToken, TokEndDefenv, ModeStatement),
    kw("assign", KwToken, TokEndAssign, ModeStatement),
    kw("db", KwToken, TokEndDb, ModeStatement),
    kw("dbquery", KwToken, TokEndDb, ModeStatement),
    kw("dbupdate", KwToken, TokEndDb, ModeStatement),
    kw("dbdatabase", KwToken, TokEndDb, ModeStatement),
    kw("mail", KwToken, TokEndMail, ModeExpr),
    kw("shell", KwToken, TokEndShell, ModeExpr),
    kw("include", KwToken, TokEndInclude, ModeExpr),
};

// Format words give Ident with the identifier kept in the formats record; the
// kind is the word's place there (1 html ... 7 hstv; tarnix stands for dbhtml).
constexpr Keyword kExprKeywords[] = {
    kw("null", KwConstant, TokNull, ModeExpr),
    kw("true", KwConstant, TokTrue, ModeExpr),
    kw("false", KwConstant, TokFalse, ModeExpr),
    kw("emptytuple", KwConstant, TokEmptyTuple, ModeExpr),
    kw("html", KwFormat, TokIdent, ModeExpr, 1),
    kw("furl", KwFormat, TokIdent, ModeExpr, 2),
    kw("quoted", KwFormat, TokIdent, ModeExpr, 3),
    kw("dbhtml", KwFormat, TokIdent, ModeExpr, 4),
    kw("input", KwFormat, TokIdent, ModeExpr, 5),
    kw("plfn", KwFormat, TokIdent, ModeExpr, 6),
    kw("hstv", KwFormat, TokIdent, ModeExpr, 7),
    kw("tarnix", KwFormat, TokIdent, ModeExpr, 4),
};

// Here scanDbSection takes token, kind and next mode straight from the row. "row" and "rowbegin"
// are synonyms, and "sep" carries the name "altquery", as in the tag table.
constexpr Keyword kSectionWords[] = {
    kw("head", KwSection, TokDbSection, ModeStatement, TKhead, "head"),
    kw("top", KwSection, TokDbSection, ModeStatement, TKtop, "top"),
    kw("body", KwSection, TokDbSection, ModeStatement, TKbody, "body"),
    kw("row", KwSection, TokDbSection, ModeStatement, TKrowbegin, "rowbegin"),
    kw("rowbegin", KwSection, TokDbSection, ModeStatement, TKrowbegin, "rowbegin"),
    kw("column", KwSection, TokDbSection, ModeStatement, TKcolumn, "column"),
    kw("rowend", KwSection, TokDbSection, ModeStatement, TKrowend, "rowend"),
    kw("foot", KwSection, TokDbSection, ModeStatement, TKfoot, "foot"),
    kw("sep", KwSection, TokDbSection, ModeStatement, TKsep, "altquery"),
    kw("empty", KwSection, TokDbSection, ModeStatement, TKempty, "empty"),
    kw("database", KwUpdate, TokDbupdate, ModeExpr, TKdatabase, "database"),
    kw("stamp", KwUpdate, TokDbupdate, ModeExpr, TKstamp, "stamp"),
};

// dbfFormat uses only the kind of a row; fieldToken sets the token and the mode itself.
constexpr Keyword kFieldFormats[] = {
    kw("text", KwToken, TokDbfname, ModeText, TKdbfnametext),
    kw("html", KwToken, TokDbfname, ModeText, TKdbfnamehtml),
    kw("furl", KwToken, TokDbfname, ModeText, TKdbfnameurl),
    kw("input", KwToken, TokDbfname, ModeText, TKdbfnameinput),
    kw("dbhtml", KwToken, TokDbfname, ModeText, TKdbfdbhtml),
    kw("plfn", KwToken, TokDbfname, ModeText, TKplombfname),
};

// A power of two well above the table sizes keeps probe runs short.
constexpr unsigned kSlots = 128;

// The home slot of a word: its length and its first and last bytes.
constexpr unsigned hashWord(const char *s, size_t n) {
  // Reads s[0] and s[n - 1], so n must be at least 1. Example: "mail" gives 4*7 + 109*3 + 108*5 =
  // 895, and 895 % 128 is slot 127.
  return (static_cast<unsigned>(n) * 7u + static_cast<unsigned char>(s[0]) * 3u +
          static_cast<unsigned char>(s[n - 1]) * 5u) %
         kSlots;
}

// Open addressing: slot entries are table indexes plus one, 0 for empty.
// Beside it, per first byte, the lengths of the keywords that start with it
// (bit n for length n): most names that are no keyword fail this test and
// need no hashing at all.
struct Index {
  // One byte is enough, as buildIndex keeps the largest stored value below 64.
  uint8_t slot[kSlots];
  // Sixteen bits cover lengths up to 15, the same limit that buildIndex asserts and find tests.
  uint16_t lengths[128];
};

// The index of a table, filled by the compiler.
template <size_t N> constexpr Index buildIndex(const Keyword (&table)[N]) {
  // Staying under half full also guarantees an empty slot, without which the probe loop in find
  // would not end for an unknown word.
  static_assert(N < kSlots / 2, "keyword table too full for its index");
  for (size_t i = 0; i < N; i++) assert(table[i].length > 0 && table[i].length < 16);
  Index index{};
  for (size_t i = 0; i < N; i++) {
    unsigned h = hashWord(table[i].word, table[i].length);
    while (index.slot[h]) h = (h + 1) % kSlots;
    // In the tag table "dbtop" also hashes to 127, already taken by "mail", so it wraps round to
    // slot 0.
    index.slot[h] = static_cast<uint8_t>(i + 1);
    // For "then" this sets bit 4 in the entry of 't'.
    index.lengths[static_cast<unsigned char>(table[i].word[0]) & 127] |=
        static_cast<uint16_t>(1u << table[i].length);
  }
  return index;
}

// Being constexpr, each index follows its table at the next build; a new row needs no other change
// here.
constexpr Index kTagIndex = buildIndex(kTagKeywords);
constexpr Index kEndTagIndex = buildIndex(kEndTagKeywords);
constexpr Index kExprIndex = buildIndex(kExprKeywords);
constexpr Index kSectionIndex = buildIndex(kSectionWords);
constexpr Index kFormatIndex = buildIndex(kFieldFormats);

// The n bytes of a and b are the same. Keywords are short: a loop beats the
// call of a general comparison.
inline bool sameWord(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// The entry of the table spelled by the n bytes, or null.
inline const Keyword *find(const Index &index, const Keyword *table, const char *s, size_t n) {
  // Zero must go before s[0] and s[n - 1] are read; above 15 no keyword exists.
  if (n == 0 || n > 15) return nullptr;
  unsigned char first = static_cast<unsigned char>(s[0]);
  // The range test comes first because lengths has only 128 entries; a byte such as 200 would
  // index past it.
  if (first > 127 || !((index.lengths[first] >> n) & 1u)) return nullptr;
  // Probing must step exactly as buildIndex does, or displaced words would not be found.
  for (unsigned h = hashWord(s, n); index.slot[h]; h = (h + 1) % kSlots) {
    const Keyword *k = &table[index.slot[h] - 1];
    // The length test comes first, so sameWord never runs past the shorter keyword. Case counts:
    // "IF" is not "if".
    if (k->length == n && sameWord(k->word, s, n)) return k;
  }
  return nullptr;
}

}  // namespace

// The bytes need no terminating zero, since n bounds the comparison.
const Keyword *findTagKeyword(const char *s, size_t n) {
  return find(kTagIndex, kTagKeywords, s, n);
}
// Takes the word alone, without the slash: "if" gives TokEndIf here and TokIf in the tag table.
const Keyword *findEndTagKeyword(const char *s, size_t n) {
  return find(kEndTagIndex, kEndTagKeywords, s, n);
}
// exprName calls this only when wordEntry gives no entry; otherwise it uses the keyword held in
// that entry.
const Keyword *findExprKeyword(const char *s, size_t n) {
  return find(kExprIndex, kExprKeywords, s, n);
}
const Keyword *findSectionWord(const char *s, size_t n) {
  return find(kSectionIndex, kSectionWords, s, n);
}
// Null makes dbfFormat treat the word as an illegal character.
const Keyword *findFieldFormat(const char *s, size_t n) {
  return find(kFormatIndex, kFieldFormats, s, n);
}
