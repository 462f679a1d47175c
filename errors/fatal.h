// The fatal exit and the error log, which the hooks of base/hooks.h reach.
#pragma once

#include "base/hooks.h"

struct RequestContext;

// The fatal exit behind fatalExit (base/hooks.h).
[[noreturn]] void endRunFatally(RequestContext *ctx, const char *reason);

#ifdef TARNIX_FUZZ
// Fuzzing builds only: a harness that runs many requests in one process
// takes over the fatal exit once the streams are flushed. The trap must not
// return (it jumps back into the harness, which destroys the context).
using FatalTrap = void (*)(RequestContext *ctx);
void setFatalTrap(FatalTrap trap);
#endif

// The error log behind logError (base/hooks.h).
void appendErrorLog(RequestContext *ctx, const char *text);
