// The shell tag: a command run while the page is produced, its output put
// into the page at the tag's place.
#pragma once

#include <cstdint>

struct RequestContext;
struct Node;

// Runs the TKshell node's command (the secure-mode check is the caller's).
// Raises a runtime error when the command is too long, its output file
// cannot be made, or its process or watcher cannot be started.
void shellTag(RequestContext *ctx, Node *shell);

// How long a command may run before it is killed, in milliseconds; fixed
// when the program is built.
extern const int32_t kShellTimeoutMs;
