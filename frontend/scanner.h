// The scanner: page text, tags and their insides, string literals, comments,
// static includes, field references and the form input, as tokens.
#pragma once

#include <cstdint>

#include "base/idents.h"
#include "base/positions.h"

struct RequestContext;

// Scanning modes. Most rules of a mode switch to another one.
enum ScanMode {
  ModeInitial = 0,   // after beginScanner, before a page or the form input
  ModeText,          // page text
  ModeTag,           // the word after "<"
  ModeStatement,     // further tag words inside a tag, or ">"
  ModeExpr,          // expressions up to ">" or ";"
  ModeDqString,      // inside "..."
  ModeSqString,      // inside '...'
  ModeComment,       // inside /* ... */
  ModeIncludeName,   // the file name of a static include
  ModeQueryName,     // the name after dbquery
  ModeDbSection,     // the section word after db
  ModeDbfName,       // dbf: the field name
  ModeDbfFormat,     // dbf: ".", a format word or ">"
  ModeDbfQualified,  // dbf: the field name after the qualifier
  ModeDbfFormat2,    // dbf: a format word or ">" after a qualified name
  ModeFfName,        // ff: the field name
  ModeFfFormat,      // ff: "quoted" or ">"
  ModeHstvName,      // ff_hstv: the field name
  ModeHstvEnd,       // ff_hstv: ">"
  ModeForm,          // form input: names
  ModeFormValue,     // form input: a value
  ModeCount,
};

// Error codes of the formats record's first word.
enum ScanError {
  ScanOk = 0,
  ScanNoBuffer = 1,
  ScanTooManyLevels = 2,
  ScanNoLevel = 3,
  ScanNotOpened = 4,
};

// The formats record: the scanner's error code and the last "<" that
// opened a tag.
struct FormatKeywords {
  int32_t errorCode;   // ScanError
  Position lastOpen;   // the "<", kept for the display marks; file null when cleared
};

// Creates the formats record and the scanner's two records; closes them
// again.
void defineFormatKeywords(RequestContext *ctx);
void releaseFormatKeywords(RequestContext *ctx);

// Resets the scanner for a new use. With withInput the first input level is
// set up at once (slot 0) and the mode becomes the form mode.
void beginScanner(RequestContext *ctx, bool withInput);

// Opens the named file as the next input level; its bytes are scanned next.
// The error code becomes ScanNotOpened when it cannot be opened.
void beginFile(RequestContext *ctx, const char *name);

// Ends the current input level and goes back to the enclosing one.
void closeFileLevel(RequestContext *ctx);

// Page text comes next (the start of a page, and the parser's repair).
void setTextMode(RequestContext *ctx);

// The current mode, for the parser's repair and for tests.
int scanMode(RequestContext *ctx);

// Scans the next token and returns its code; the attributes are in
// ctx->scanBuffer until the next call.
int nextToken(RequestContext *ctx);

// Fills ctx->scanBuffer with the attribute of a token the parser inserts. The
// position stays that of the current token; copy the lookahead's attribute
// before calling.
void defaultAttribute(RequestContext *ctx, int token);

// The token's characters up to the first blank, tab, newline or ">", as a
// charged copy.
char *tokenWord(RequestContext *ctx);

// The file name that positions of the following tokens carry.
void setScanFileName(RequestContext *ctx, const char *name);
