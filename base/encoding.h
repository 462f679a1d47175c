// The HTML and URL encoders.
#pragma once

#include <cstddef>

struct RequestContext;
struct TextBuffer;

// Writes at most maxLength bytes of text to io.out, stopping at a NUL byte;
// markup characters escaped when `escape` is set; German letters turned into
// entities when the germanchar setting is on.
void writeHtml(RequestContext *ctx, const char *text, bool escape, size_t maxLength);
void writeHtmlEscaped(RequestContext *ctx, const char *text);

// Writes the text in the form used for query strings.
void writeUrlEncoded(RequestContext *ctx, const char *text);
void appendUrlEncoded(TextBuffer *buffer, const char *text);
