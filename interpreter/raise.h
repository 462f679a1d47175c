// How the interpreter raises its errors.
#pragma once

#include "base/positions.h"

struct RequestContext;

// A runtime error: the error page, then the end of the run.
[[noreturn]] void raiseError(RequestContext *ctx, const char *text, Position at);
// The same with an info text shown after the message (a name, an index).
[[noreturn]] void raiseErrorInfo(RequestContext *ctx, const char *text, const char *info,
                                 Position at);
// An internal error: one line on standard error ("<prefix><kind name>'"),
// no error page, then the fatal exit.
[[noreturn]] void internalError(RequestContext *ctx, const char *prefix, unsigned kind);
// An internal error with a line of its own (it ends with a newline).
[[noreturn]] void internalErrorLine(RequestContext *ctx, const char *line);
