// Shared libraries loaded at run time: open, look up a symbol, close.
#pragma once

// Loads the shared library at path (internal or Linux form; a bare file name
// is searched as the system searches libraries). nullptr when it cannot be
// loaded.
void *openSharedLibrary(const char *path);

// The address of the exported symbol name, nullptr when the library has none.
void *sharedLibrarySymbol(void *library, const char *name);

// Releases a library from openSharedLibrary; null is ignored.
void closeSharedLibrary(void *library);
