// The registry file, which holds every registry key but the ODBC one: an INI
// file with one section per key path under the local-machine root
// ("[SOFTWARE\Microsoft\Windows Messaging Subsystem]") and "name=value"
// lines. Blanks around names and values are dropped; lines that start with
// ';' or '#' are comments; key paths compare without regard to letter case.
// It is read on its own by the mail library, which shares nothing else.
#pragma once

using RegistryVisitor = bool (*)(void *closure, const char *name, const char *value);

// Calls visit for each "name=value" line of the key's section, in order,
// until it answers false. False when the file cannot be read or has no such
// section.
bool visitRegistryFileKey(const char *keyPath, RegistryVisitor visit, void *closure);

// The registry file in force: TARNIX_REGISTRY when set and not empty, else
// the path fixed at build time.
const char *registryFilePath();
