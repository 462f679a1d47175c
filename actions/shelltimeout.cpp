// The shell command time-out, chosen when the program is built. Kept alone
// in its file so that a test build can link a shorter one in its place.
#include "actions/shell.h"

#ifndef TARNIX_SHELL_TIMEOUT_MS
#define TARNIX_SHELL_TIMEOUT_MS 300000
#endif

extern const int32_t kShellTimeoutMs = TARNIX_SHELL_TIMEOUT_MS;
