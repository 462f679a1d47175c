// The predefined names of the language and the reading of variables.
#pragma once

#include "interpreter/value.h"
#include "runtime/idents.h"

struct RequestContext;

// Registers the predefined names in the identifier table; called once, right
// after the context is created, before anything is scanned.
void definePredefinedNames(RequestContext *ctx);

// True for the server variables (computed on every read).
bool isServerVariable(RequestContext *ctx, Identifier name);

// Reads a name: a server variable's computed value; ff, gl, se; the field of
// that name in the scope tuple; otherwise the Error value ("undefined").
Value readVariable(RequestContext *ctx, Value scope, Identifier name);
