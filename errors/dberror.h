// The page that ends a run when the database fails.
#pragma once

#include "base/hooks.h"
#include "base/positions.h"

struct RequestContext;

// The page behind databaseErrorPage (base/hooks.h).
[[noreturn]] void writeDatabaseErrorPage(RequestContext *ctx, const char *statement, Position at);

// The facts shown to developers and written to the error file, on io.out.
// The diagnostic is read once per failure by the caller: the driver manager
// hands each diagnostic out only once.
void databaseErrorDetails(RequestContext *ctx, const char *statement, Position at,
                          const char *diagnostic);
