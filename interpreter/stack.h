// The native stack the interpreter runs on, and the guard against using it up.
#pragma once

#include "frontend/positions.h"

struct RequestContext;

// Runs fn(ctx, arg) on a thread with a large stack of its own and waits for
// it; calls then watch that stack. Falls back to the calling thread (with
// the stack unwatched) when no thread can be made.
void runOnLargeStack(RequestContext *ctx, void (*fn)(RequestContext *, void *), void *arg);

// Ends the request with a runtime error at `at` when the calls so far have
// used up the stack's budget. Does nothing when the stack is not watched.
void checkStack(RequestContext *ctx, Position at);

// True when the stack is watched and its budget is used up: for the
// recursive walks that end with a message of their own.
bool stackExhausted(RequestContext *ctx);
