// Shared libraries through the dynamic loader.
#include "platform/library.h"

#include <dlfcn.h>

void *loadLibrary(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void *libraryEntry(void *library, const char *name) { return dlsym(library, name); }

void unloadLibrary(void *library) { dlclose(library); }
