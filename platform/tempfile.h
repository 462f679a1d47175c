// Files made for one run: created new, readable and writable by the owner alone.
#pragma once

// Creates the file (internal path form) with mode 0600; it must not exist
// yet. Returns 0, or the error number (EEXIST when the name is taken).
int createPrivateFile(const char *path);
