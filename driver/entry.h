// The run of one request, from the command line to the exit status.
#pragma once

struct RequestContext;
struct Node;

// Runs the request described by the command line; returns the exit status
// (0 completed, -1 usage error). Fatal errors end the process with status 1.
int runTarnix(int argc, char **argv);

// Connects, parses and runs the named page, then commits and disconnects.
void processPage(RequestContext *ctx, const char *pageName);

// Runs the parsed page with Null as the enclosing environment value, commits
// when an update tag asked for it, and disconnects.
void finishPage(RequestContext *ctx, Node *tree);
