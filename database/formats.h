// Field output formats: a short format string that says how one value, or
// every field of a tuple, is written (text, HTML, quoted, table cell, input
// field, URL, SQL literal), with printf-style numbers, a width and a rule
// for Null values.
#pragma once

#include "base/positions.h"
#include "base/value.h"

struct RequestContext;
struct Node;

// Writes a value in the format through the output hooks (into the text in
// force in text mode). With a field, the field's value and name are
// written and `expression` is ignored; otherwise the expression is
// evaluated, or taken as a reference to a variable or field when the
// format asks for its name. `prefix` goes before written names.
void formatOutput(RequestContext *ctx, Node *expression, const char *format, Field *field,
                  const char *prefix, Position at);

// A field in the format, with no name prefix.
void formatField(RequestContext *ctx, const char *format, Field *field, Position at);

// The request's formats parsed so far start empty (made at the first format
// written); closing releases them.
void beginFieldFormats(RequestContext *ctx);
void closeFieldFormats(RequestContext *ctx);
