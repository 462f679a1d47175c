// SQL text made from page values, written into the statement being rendered.
#pragma once

#include <cstddef>

#include "base/value.h"

struct TextBuffer;

// An SQL string literal: NULL for a missing or empty text; otherwise in
// single quotes, with a quote doubled, a backslash left out (some servers
// read it as an escape) and a control character made a blank.
void appendSqlString(TextBuffer *buffer, const char *text);
// The same for the first n bytes of text.
void appendSqlChars(TextBuffer *buffer, const char *text, size_t n);

// A field value as SQL text: an Integer in decimal, a Real with six
// decimals, a String as its text without quotes and with its trailing
// blanks removed (from the stored value too); other types append nothing.
void appendSqlValue(TextBuffer *buffer, Value *value);

// Removes a String's trailing blanks in place; its text stays NUL-terminated.
void trimTrailingBlanks(Value *value);
