// Printing the recorded messages of a request.
#pragma once

#include "base/messagelist.h"

struct RequestContext;

// Writes every recorded message inside <pre> and empties the list.
void printMessages(RequestContext *ctx);

// Writes one message on io.err: head, text, info (HTML-escaped), newline.
void printMessage(RequestContext *ctx, const ErrorMessage *m);

// The text of a syntax-message code.
const char *codeText(int code, char *buffer, int size);
