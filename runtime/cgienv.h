// The CGI environment of the request and the host-name service.
#pragma once

#include <cstddef>

struct RequestContext;

// SCRIPT_NAME, or null.
const char *scriptName(RequestContext *ctx);
// REMOTE_ADDR; else null in a CGI request (REQUEST_METHOD set); else "static".
const char *remoteAddress(RequestContext *ctx);
// REMOTE_USER, or null.
const char *remoteUser(RequestContext *ctx);

// The host's own name into buffer; false when it cannot be obtained.
bool hostName(RequestContext *ctx, char *buffer, size_t size);

// The include path with every relative element made relative to the directory
// of the settings file. A charged copy; null stays null.
char *resolveIncludePath(RequestContext *ctx, const char *includePath, const char *configFile);
