// A driver setup library for the installer tests: ConfigDSN adds and removes
// data sources in the configuration mode the driver manager has set, and
// marks what it wrote with ConfiguredBy=testsetup. It refuses every request
// for a driver whose entry says Refuse=yes.
#include <odbcinst.h>

#include <cstring>

static bool refuses(const char *driver) {
  char refuse[8];
  SQLGetPrivateProfileString(driver, "Refuse", "", refuse, sizeof refuse, "ODBCINST.INI");
  return strcmp(refuse, "yes") == 0;
}

// The value of key in the attribute list, nullptr when it has none.
static const char *attribute(const char *attributes, const char *key) {
  size_t n = strlen(key);
  for (const char *a = attributes; *a; a += strlen(a) + 1)
    if (strncmp(a, key, n) == 0 && a[n] == '=') return a + n + 1;
  return nullptr;
}

static BOOL addSource(const char *driver, const char *name, const char *attributes) {
  if (!SQLWriteDSNToIni(name, driver)) return false;
  for (const char *a = attributes; *a; a += strlen(a) + 1) {
    const char *equals = strchr(a, '=');
    if (!equals || strncmp(a, "DSN=", 4) == 0) continue;
    char key[200];
    size_t n = static_cast<size_t>(equals - a);
    if (n >= sizeof key) return false;
    memcpy(key, a, n);
    key[n] = '\0';
    if (!SQLWritePrivateProfileString(name, key, equals + 1, "odbc.ini")) return false;
  }
  return SQLWritePrivateProfileString(name, "ConfiguredBy", "testsetup", "odbc.ini");
}

extern "C" __attribute__((visibility("default"))) BOOL ConfigDSN(HWND, WORD request,
                                                                  LPCSTR driver,
                                                                  LPCSTR attributes) {
  if (refuses(driver)) return false;
  const char *name = attribute(attributes, "DSN");
  if (!name) return false;
  if (request == ODBC_ADD_DSN) return addSource(driver, name, attributes);
  if (request == ODBC_REMOVE_DSN) return SQLRemoveDSNFromIni(name);
  return false;
}
