// The debug dump that ends the developer's error pages and the error files.
#pragma once

#include "base/positions.h"

struct RequestContext;

// Writes the source link, the call hierarchy with the locals of every frame
// and the request's variables for a failure at the given position.
void writeDebugDump(RequestContext *ctx, Position at);
