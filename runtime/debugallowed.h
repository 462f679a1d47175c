// Whether the request may see debugging output.
#pragma once

struct RequestContext;

bool isDebugAllowed(RequestContext *ctx);

// True when some entry of the ";"-separated list equals x byte for byte.
bool listContains(const char *list, const char *x);
