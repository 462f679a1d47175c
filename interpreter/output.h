// Output of values: the output tag with a format and the field references.
#pragma once

#include "base/value.h"

struct RequestContext;
struct FormatNode;
struct FieldRefNode;
struct TextBuffer;

// <? expression keyword> (TKformat), on the page or into the text in force.
void outputWithFormat(RequestContext *ctx, FormatNode *node, Value hostVariables);
// <? expression format> (TKformatexpr): the format must be a String.
void outputComputedFormat(RequestContext *ctx, FormatNode *node);
// A form field reference written in page text (TKffname, TKffnamequoted,
// TKffhstv).
void outputFieldReference(RequestContext *ctx, FieldRefNode *node, const Value &hostVariables);

// Appends the text as an SQL string literal: NULL for a missing or empty
// text, otherwise quoted with ' doubled, backslashes left out and control
// characters turned into blanks.
void appendSqlLiteral(TextBuffer *buffer, const char *text);
