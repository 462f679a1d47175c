// Tracing: a page that may debug switches it on with SrvTrace = true.
#pragma once

struct RequestContext;

// Whether trace lines are written now: the page state's trace value is a
// Boolean, or the page-level variable SrvTrace holds true and the request may
// see debugging output.
bool isTracing(RequestContext *ctx);
