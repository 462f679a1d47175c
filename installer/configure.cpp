// Data source requests: handed to the driver's setup library, or carried
// out with the installer library's own profile calls when the driver has no
// setup library that could take them (most drivers on Linux).
#include "installer/configure.h"

#include <odbcinst.h>

#include <cassert>
#include <cstring>

#include "installer/odbclists.h"
#include "installer/setuplibrary.h"

static constexpr const char *kDataSourceFile = "odbc.ini";

// The value of the DSN entry that every list starts with.
static const char *dataSourceName(const AttributeList *attributes) {
  const char *first = nextAttribute(attributes, nullptr);
  assert(first && strncmp(first, "DSN=", 4) == 0);
  return first + 4;
}

// Writes the entries after DSN as keys of the data source's section.
static bool writeEntries(const char *name, const AttributeList *attributes) {
  const char *entry = nextAttribute(attributes, nullptr);
  while ((entry = nextAttribute(attributes, entry))) {
    const char *equals = strchr(entry, '=');
    assert(equals && equals - entry < static_cast<long>(kAttributeEntrySize));
    char key[kAttributeEntrySize];
    memcpy(key, entry, equals - entry);
    key[equals - entry] = '\0';
    if (!SQLWritePrivateProfileString(name, key, equals + 1, kDataSourceFile)) return false;
  }
  return true;
}

// The data source entry with its driver, then the other attributes. A
// failed write takes the section out again.
static bool writeSystemDataSource(const char *driver, const AttributeList *attributes) {
  const char *name = dataSourceName(attributes);
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  bool written = SQLWriteDSNToIni(name, driver);
  if (written && !writeEntries(name, attributes)) {
    SQLRemoveDSNFromIni(name);
    written = false;
  }
  SQLSetConfigMode(ODBC_BOTH_DSN);
  return written;
}

// Takes the system data source out. The section calls report success for a
// name that was never there, so success is judged by the list afterwards: a
// user data source of the name still counts as not removed.
static bool deleteSystemDataSource(const char *name) {
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  bool removed = SQLRemoveDSNFromIni(name);
  SQLSetConfigMode(ODBC_BOTH_DSN);
  return removed && !dataSourceExists(name);
}

ConfigureWay configureWayOf(const char *driver) {
  return hasUsableSetupLibrary(driver) ? ConfigureWay::SetupLibrary : ConfigureWay::ProfileCalls;
}

bool addSystemDataSource(ConfigureWay way, const char *driver, const AttributeList *attributes) {
  if (way == ConfigureWay::SetupLibrary)
    return SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, driver, attributeText(attributes));
  return writeSystemDataSource(driver, attributes);
}

bool removeDataSource(ConfigureWay way, const char *driver, const AttributeList *attributes) {
  if (way == ConfigureWay::SetupLibrary)
    return SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, driver, attributeText(attributes));
  return deleteSystemDataSource(dataSourceName(attributes));
}
