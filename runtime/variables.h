// The predefined names of the language and the reading of variables.
#pragma once

#include "base/fixednames.h"
#include "base/idents.h"
#include "base/value.h"

struct RequestContext;

// Identifiers of the predefined names the interpreter consults by number.
struct PredefinedNames {
  Identifier ff, gl, se;    // the three value slots
  Identifier srvTrace;      // page variable that switches tracing on
  Identifier srvMax, srvMaxNest, srvDebugShow, tarnix, self;
  Identifier serverFirst;   // lowest and highest identifier of a server
  Identifier serverLast;    // variable, and of every predefined name
};
inline constexpr PredefinedNames predefined = {
    fixedName("ff"),         fixedName("gl"),           fixedName("se"),
    fixedName("SrvTrace"),   fixedName("SrvMax"),       fixedName("SrvMaxNest"),
    fixedName("SrvDebugShow"), fixedName("tarnix"),     fixedName("this"),
    kFirstServerName,        kFixedNameCount - 1,
};

// True for the server variables (computed on every read).
bool isServerVariable(RequestContext *ctx, Identifier name);

// The computed value of a server variable: Strings and Tuples are new and
// TEMPORARY, owned by the caller. The name must be a server variable.
Value serverVariable(RequestContext *ctx, Identifier name);

// Reads a name: a server variable's computed value; ff, gl, se; the field of
// that name in the scope tuple; otherwise the Error value ("undefined").
Value readVariable(RequestContext *ctx, Value scope, Identifier name);
