// Decoding form input into the tuple of form fields.
#pragma once

#include "base/value.h"

struct RequestContext;

// The longest value a form field can get is one byte less than this.
constexpr int32_t kFormValueBuffer = 32768;

// Decodes the current form input (the request's form data, or a text made
// the input with beginDynamicText) into a new tuple, flags 0: one String
// field per name, dotted names as nested tuples, the last pair of a name
// winning. A dotted name whose first part holds a String replaces it with a
// tuple; empty name parts are left out (a..b is a.b, a. is a).
Value decodeForm(RequestContext *ctx);
