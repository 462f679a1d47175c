// The fatal exit and the error log.
#pragma once

struct RequestContext;

// Releases the session file, flushes the streams, destroys the context and
// ends the process with status 1. The reason names the cause for a reader of
// the code; it is not written anywhere.
[[noreturn]] void fatalExit(RequestContext *ctx, const char *reason);

#ifdef TARNIX_FUZZ
// Fuzzing builds only: a harness that runs many requests in one process
// takes over the fatal exit once the streams are flushed. The trap must not
// return (it jumps back into the harness, which destroys the context).
using FatalTrap = void (*)(RequestContext *ctx);
void setFatalTrap(FatalTrap trap);
#endif

// Appends one line to the configured error log; does nothing without one or
// when the log cannot be opened. Allocates nothing.
void logError(RequestContext *ctx, const char *text);
