// Registration of the tuple bodies a dump or a tuple view has shown, so that
// shared and self-containing tuples are printed once and linked from
// everywhere else, and the anchor numbers that the links point at.
#pragma once

#include "debugger/debugstate.h"

struct RequestContext;
struct TupleData;

// The body's anchor number: fixed for the body for the rest of the request.
int anchorOf(RequestContext *ctx, const TupleData *body);

// The body's registration in the dump or view in progress, or null.
ShownTuple *findShown(RequestContext *ctx, const TupleData *body);

// Registers the body under the current path. The body must not be registered.
ShownTuple *registerShown(RequestContext *ctx, TupleData *body, bool deferred);

// Forgets every registration. Starts and ends every dump and view.
void unregisterAll(RequestContext *ctx);
