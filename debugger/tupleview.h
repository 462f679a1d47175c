// The HTML view of tuple values: small tuples inline, large ones as tables,
// tuples nested too deeply in short form (deferred to sections of their own
// in the dump), and every body printed once, linked from everywhere else.
#pragma once

#include "base/value.h"

struct RequestContext;
struct TupleData;

// The view of one tuple value as the output tag prints it; the root of the
// paths is the name, or "this" when it is null. Tuples deferred here are not
// printed: their links point at sections this output does not contain.
void tupleView(RequestContext *ctx, TupleData *body, const char *name);

// A tuple in the HTML style of the field formats: the view, and with
// `withName` the name before it in a small table. viewTuple (base/hooks.h)
// reaches it.
void tupleViewNamed(RequestContext *ctx, TupleData *body, const char *name, bool withName);

// The pieces the dump builds on. They use the path and registrations of the
// dump in progress.

// A tuple where it appears as a value: "suppressed", a link, inline, short
// or as a table, by its size and the depth (nesting levels so far).
void showTuple(RequestContext *ctx, TupleData *body, int depth);

// A tuple as a table of its fields; registers it unless it is registered.
void showTupleTable(RequestContext *ctx, TupleData *body, int depth);
