// The program's own path, in the internal form.
#pragma once

#include <cstddef>

// The path the program was started by, made absolute against the working
// directory (or the executable's path when it was found through PATH), with
// backslashes. False when it does not fit.
bool programPath(const char *argv0, char *out, size_t size);
