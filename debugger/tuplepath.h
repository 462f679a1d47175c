// The access path of the tuple being shown: how a reader of the dump would
// reach it from a variable, written as "gl.order.items[2]".
#pragma once

#include <cstdint>

#include "base/idents.h"
#include "debugger/debugstate.h"

struct RequestContext;

// The path becomes the single element.
void setPath(RequestContext *ctx, uint32_t element);

// Enters a field: its name, or its position when it has none. Every enter is
// matched by one leavePath.
void enterPath(RequestContext *ctx, Identifier name, int32_t position);
void leavePath(RequestContext *ctx);

// Writes a path, HTML-escaped; a path cut at the limit ends in "...".
void writePath(RequestContext *ctx, const TuplePath *path);
