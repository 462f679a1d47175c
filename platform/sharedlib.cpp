// Shared libraries through the dynamic loader.
#include "platform/sharedlib.h"

#include <dlfcn.h>

#include "platform/files.h"

void *openSharedLibrary(const char *path) {
  char sys[4096];
  if (!toSystemPath(path, sys, sizeof sys)) return nullptr;
  // Lazy binding, as the ODBC driver manager loads its modules; local, so
  // that the library's symbols never stand in for ours.
  return dlopen(sys, RTLD_LAZY | RTLD_LOCAL);
}

void *sharedLibrarySymbol(void *library, const char *name) { return dlsym(library, name); }

void closeSharedLibrary(void *library) {
  if (library) dlclose(library);
}
