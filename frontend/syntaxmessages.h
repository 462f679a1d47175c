// Recording the front end's messages and the source-display marks.
//
// Every operation appends one record to the error state's message list.
// Messages clear the `ok` flag; marks do not, so that a page parsed with
// marking on still counts as free of errors.
#pragma once

#include <cstdint>

#include "base/idents.h"
#include "base/positions.h"

struct RequestContext;

// Message codes of coded records (kinds 1 and 2); codeText gives their texts.
enum MessageCode {
  CodeSyntaxError = 1,     // "syntax error"
  CodeExpectedTokens = 2,  // "Syntax error, expected tokens"
  CodeRestartPoint = 3,    // "restart point"
  CodeTokenInserted = 4,   // "token inserted"
  CodeIllegalChar = 6,     // "illegal character"
};

// Classes of source-display marks; the class is the record's kind.
enum MarkClass {
  MarkTagWord = 10,
  MarkTagEnd = 11,
  MarkInclude = 12,
  MarkCommentStart = 13,
  MarkCommentEnd = 14,
  MarkStringStart = 15,
  MarkStringEnd = 16,
};

// How an info value becomes the stored info text.
enum InfoType {
  InfoNone = 0,       // no info: the empty info text
  InfoInt32 = 1,      // ": %d"
  InfoInt16 = 2,      // ": %d"
  InfoChar = 6,       // ": %c"
  InfoText = 7,       // ": %s"
  InfoIdent = 9,      // ": %s" with the identifier's spelling
  InfoPathList = 10,  // each element of a ";" list on a line of its own
};

// An info value and its type. A null text is a missing value.
struct Info {
  int type;
  int32_t number;      // InfoInt32, InfoInt16, InfoChar
  const char *text;    // InfoText, InfoPathList
  Identifier ident;    // InfoIdent
};

inline Info noInfo() { return Info{InfoNone, 0, nullptr, 0}; }
inline Info infoText(const char *t) { return Info{InfoText, 0, t, 0}; }
inline Info infoPathList(const char *t) { return Info{InfoPathList, 0, t, 0}; }
inline Info infoIdent(Identifier id) { return Info{InfoIdent, 0, nullptr, id}; }
inline Info infoChar(unsigned char c) { return Info{InfoChar, c, nullptr, 0}; }
inline Info infoInt32(int32_t n) { return Info{InfoInt32, n, nullptr, 0}; }

// Size of the buffer an info text is formatted into; longer texts are cut.
constexpr int kInfoBufferSize = 1024;

// Formats the info into out (kInfoBufferSize bytes) and returns out.
char *formatInfo(RequestContext *ctx, Info info, char *out);

// Reduces an expected-token list to the one end tag the page misses when the
// list names one; otherwise leaves it alone. Works in place.
void simplifyExpectedTokens(char *list);

// Appends a kind 1 record (code, severity, position) and clears `ok`.
void recordCoded(RequestContext *ctx, int code, int severity, uint32_t word, const char *file);

// Appends a kind 2 record with the formatted info and clears `ok`. The info
// of code 2 is simplified first.
void recordCodedInfo(RequestContext *ctx, int code, int severity, uint32_t word,
                     const char *file, Info info);

// Appends a kind 4 record (the text by reference, the info copied) and clears
// `ok`. "illegal character" is recorded as code 6 instead; severity 1 ends
// the run at once with the runtime error page.
void recordTextInfo(RequestContext *ctx, const char *text, int severity, uint32_t word,
                    const char *file, Info info);

// Appends a mark of the class, placed `length` columns after the position.
void recordMark(RequestContext *ctx, int markClass, uint32_t word, const char *file,
                int length);

// Appends an include mark holding a copy of the found file name.
void recordIncludeMark(RequestContext *ctx, const char *name, uint32_t word, const char *file);

// Builds the expected-token list from token codes in ascending order: each
// name followed by one blank, stopping before a name that would make the text
// 256 characters or longer. out must hold 256 bytes.
void expectedTokenList(const int *codes, int count, char *out);

// Records "Syntax error, expected tokens" (severity 7) for the codes.
void recordExpectedTokens(RequestContext *ctx, Position at, const int *codes, int count);
