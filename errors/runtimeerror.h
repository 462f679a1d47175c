// Runtime errors and the pages that report them.
#pragma once

#include "base/positions.h"

struct RequestContext;

// Raises a runtime error. Severity 1 ends the run with the runtime error page;
// any other severity records the message and returns.
void reportError(RequestContext *ctx, const char *text, int severity, Position at);

// Opening and closing lines of every message page, on io.err.
void messagePageHeader(RequestContext *ctx);
void messagePageFooter(RequestContext *ctx);

// The runtime error page, developer or visitor form, then the fatal exit.
[[noreturn]] void runtimeErrorPage(RequestContext *ctx, const char *message, int severity,
                                   Position at, const char *info);

// Writes the log line "tarnix error in ..." and ends the run.
[[noreturn]] void fatalErrorExit(RequestContext *ctx, int severity, Position at,
                                 const char *message, const char *info);
