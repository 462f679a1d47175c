// Finding a driver's setup library without calling it.
#include "installer/setuplibrary.h"

#include <odbcinst.h>

#include <cstdio>
#include <cstring>

#include "platform/sharedlib.h"

// The library path of the entry key of the driver, "" when it has none.
static void setupEntry(const char *driver, const char *key, char *out, int size) {
  SQLGetPrivateProfileString(driver, key, "", out, size, "ODBCINST.INI");
}

// Loads the setup library as the driver manager does: the name as given,
// then a bare name in the driver manager's module directory.
static void *loadSetupLibrary(const char *path) {
  void *library = openSharedLibrary(path);
  if (library || strchr(path, '/')) return library;
  char inModules[4096];
  int n = snprintf(inModules, sizeof inModules, "%s/%s", TARNIX_ODBC_MODULE_DIR, path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof inModules) return nullptr;
  return openSharedLibrary(inModules);
}

bool hasUsableSetupLibrary(const char *driver) {
  char path[1024];
  setupEntry(driver, "Setup64", path, sizeof path);
  if (!path[0]) setupEntry(driver, "Setup", path, sizeof path);
  if (!path[0]) return false;
  void *library = loadSetupLibrary(path);
  if (!library) return false;
  bool usable = sharedLibrarySymbol(library, "ConfigDSN") ||
                sharedLibrarySymbol(library, "ConfigDSNW");
  closeSharedLibrary(library);
  return usable;
}
