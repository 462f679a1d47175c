// The pages that report runtime errors.
#pragma once

#include "base/hooks.h"
#include "base/messagelist.h"
#include "base/positions.h"

struct RequestContext;

// Opening and closing lines of every message page, on io.err.
void messagePageHeader(RequestContext *ctx);
void messagePageFooter(RequestContext *ctx);

// The page behind runtimeErrorPage (base/hooks.h).
[[noreturn]] void writeRuntimeErrorPage(RequestContext *ctx, const char *message, int severity,
                                        Position at, const char *info);

// Writes the log line "tarnix error in ..." and ends the run.
[[noreturn]] void fatalErrorExit(RequestContext *ctx, int severity, Position at,
                                 const char *message, const char *info);
