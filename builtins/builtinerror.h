// The two ways a built-in function reports a wrong argument.
#pragma once

#include "base/value.h"

struct RequestContext;

// Raises the message as a runtime error at the current position (where the
// evaluator put the call, or where a nested call moved it). The run ends
// with the runtime error page; the call does not return.
[[noreturn]] void builtinError(RequestContext *ctx, const char *message);

// "Parameter %i must be of type %s." for the argument at `index` (counted
// from 0) and the expected type's name, through builtinError.
[[noreturn]] void builtinTypeError(RequestContext *ctx, ValueType expected, int index);
