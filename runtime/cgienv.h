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

// PATH_TRANSLATED when the request reached the program through an internal
// redirect of the web server (REDIRECT_STATUS is set) and names a file with a
// page extension; null otherwise. Without the redirect the variable is the
// visitor's to choose (a request sent straight to the program's own address),
// so it names no page.
const char *redirectedPage(RequestContext *ctx);

// True in a CGI request whose command-line words after the program name are
// the words a web server makes of a query string without "=" (split at "+",
// each word URL-decoded, shell metacharacters perhaps escaped with "\").
// Those words are the visitor's, not the server's: they name no page and set
// no option.
bool wordsFromQuery(RequestContext *ctx, int argc, char **argv);

// The host's own name into buffer; false when it cannot be obtained.
bool hostName(RequestContext *ctx, char *buffer, size_t size);

// The include path with every relative element made relative to the directory
// of the settings file. A charged copy; null stays null.
char *resolveIncludePath(RequestContext *ctx, const char *includePath, const char *configFile);
