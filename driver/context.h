// Creating and destroying the request context: only the driver knows every
// module, so only it can run their begin and close operations.
#pragma once

#include "base/context.h"

// Allocates the context, points it at the hook table and runs every module's
// begin operation in the fixed order. Ends the process with status 1 when the
// record cannot be allocated.
RequestContext *createContext();

// Runs the close operations in the fixed order and frees the record. No close
// operation prints, allocates or reads the configuration.
void destroyContext(RequestContext *ctx);
