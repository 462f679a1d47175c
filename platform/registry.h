// The read-only registry: values of keys under the local-machine root.
//
// The key "SOFTWARE\ODBC\ODBC.INI\ODBC Data Sources" is answered from the
// driver manager's system data sources (name -> driver description). Every
// other key is a section of the registry file (platform/registryfile.h),
// the one the environment variable TARNIX_REGISTRY names, else the path
// fixed at build time. Key paths and value names compare without regard to
// letter case.
#pragma once

#include <cstddef>

// Copies the value `name` of the key into out. False when the key or the
// value is absent, or when the value with its NUL does not fit outSize: a
// value is never handed out cut.
bool readRegistryValue(const char *keyPath, const char *name, char *out, size_t outSize);

// Calls visit for every value of the key in order until it answers false.
// False when the key is absent; true otherwise, also for a key without values.
bool visitRegistryKey(const char *keyPath,
                      bool (*visit)(void *closure, const char *name, const char *value),
                      void *closure);
