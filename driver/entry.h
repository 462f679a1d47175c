// The run of one request, from the command line to the exit status.
#pragma once

struct RequestContext;
struct Node;

// Runs the request described by the command line; returns the exit status
// (0 completed, -1 usage error). Fatal errors end the process with status 1.
// Started with a listening socket as standard input, it answers FastCGI
// requests instead until the socket closes.
int runTarnix(int argc, char **argv);

// Reads the settings file for the page (null: none named), checks access,
// resolves the include path and decodes the form input of CGI runs and runs
// without a page (an empty form otherwise). Fatal errors end the request.
void prepareRequest(RequestContext *ctx, const char *program, char *page, bool cgi);

// Writes "tarnix file not found" with the name, escaped, and ends the request.
[[noreturn]] void pageNotFound(RequestContext *ctx, const char *name);

// Connects, parses and runs the named page, then commits and disconnects.
void processPage(RequestContext *ctx, const char *pageName);

// Runs the parsed page with Null as the enclosing environment value, commits
// when an update tag asked for it, and disconnects.
void finishPage(RequestContext *ctx, Node *tree);
