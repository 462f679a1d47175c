// The keyword tables of the scanner, with their hash indexes built by the
// compiler. Keywords are lowercase and matched exactly.
#pragma once

#include <cstddef>
#include <cstdint>

enum KeywordAction : uint8_t {
  KwToken,        // the token, then the mode
  KwInclude,      // <include, or a static include
  KwIncludeOnce,  // marks the current file
  KwDbquery,      // the query name follows
  KwUpdate,       // <dbupdate of a kind
  KwSection,      // dbSection of a kind
  KwDbPrefix,     // db: a section word follows
  KwDbfPrefix,    // dbf: a field reference follows
  KwFfPrefix,     // ff: a form field follows
  KwHstvPrefix,   // ff_hstv: a hidden state variable follows
  KwFieldWord,    // field> and fname>
  KwFormat,       // a format word of an expression: Ident
  KwConstant,     // null, true, false, emptytuple
};

struct Keyword {
  const char *word;
  uint8_t length;
  uint8_t action;    // KeywordAction
  uint8_t token;     // token code, or 0
  uint8_t mode;      // next ScanMode
  uint16_t kind;     // node kind of the payload, or 0
  const char *name;  // identifier of the payload, or null
};

// Each table's lookup: the keyword spelled by the n bytes, or null.
const Keyword *findTagKeyword(const char *s, size_t n);     // after "<", and inside tags
const Keyword *findEndTagKeyword(const char *s, size_t n);  // after "</"
const Keyword *findExprKeyword(const char *s, size_t n);    // inside expressions
const Keyword *findSectionWord(const char *s, size_t n);    // after db and a blank
const Keyword *findFieldFormat(const char *s, size_t n);    // after a dbf field name
