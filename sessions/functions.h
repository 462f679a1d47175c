// The handlers of the session functions.
#pragma once

#include "builtins/registry.h"
#include "platform/clock.h"

#define TNX_HANDLER(fn) Value *fn(Value *result, RequestContext *ctx, int32_t count, Node **args)

TNX_HANDLER(sessioniOpen);
TNX_HANDLER(sessioniRead);
TNX_HANDLER(sessioniClose);
TNX_HANDLER(sessioniAbort);
TNX_HANDLER(sessioniCreate);
TNX_HANDLER(sessioniDelete);

#undef TNX_HANDLER

// The age measure of sessioniDelete: the field differences of the two UTC
// times, now minus file, weighted so that a later time always gives a larger
// number; an hour is 61 steps. Seconds are ignored.
int64_t sessionFileAge(const LocalTime &file, const LocalTime &now);
