// The fatal exit and the error log, which the hooks of base/hooks.h reach.
#pragma once

#include "base/hooks.h"

struct RequestContext;

// The fatal exit behind fatalExit (base/hooks.h).
[[noreturn]] void endRunFatally(RequestContext *ctx, const char *reason);

// A caller that runs many requests in one process (the persistent loop, the
// fuzzing harness) takes over the fatal exit once the session is released
// and the streams are flushed. The trap must not return: it jumps back to
// the caller, which destroys the context. Null restores the process exit.
using FatalTrap = void (*)(RequestContext *ctx);
void setFatalTrap(FatalTrap trap);

// The error log behind logError (base/hooks.h).
void appendErrorLog(RequestContext *ctx, const char *text);
