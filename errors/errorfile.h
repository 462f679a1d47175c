// The error file written for visitors' failures when debugdir is set.
#pragma once

#include <cstdio>

#include "platform/clock.h"

struct RequestContext;

// Creates debugdir\tarnixerrY.M.D.h.m.s.htm (year counted from 1900) for
// writing; when that name is taken (another failure in the same second),
// tarnixerrY.M.D.h.m.s-2.htm, -3 and so on. An existing file is never
// replaced. Null when debugdir is unset or empty or no file can be created.
FILE *createErrorFile(RequestContext *ctx, const LocalTime &t);

// The lines shared by both kinds of error file after the page header: the
// time, the client and the called address. `runtime` selects the layout of the
// runtime error file, otherwise that of the database error file.
void writeErrorFileOrigin(RequestContext *ctx, const LocalTime &t, bool runtime);
