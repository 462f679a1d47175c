// Shared libraries loaded while the program runs.
#pragma once

// Loads the library at the path (system form); null when it cannot be loaded.
void *loadLibrary(const char *path);
// The address of an exported symbol; null when the library has none of that name.
void *libraryEntry(void *library, const char *name);
void unloadLibrary(void *library);
