// The driver and data source lists of the ODBC driver manager.
#include "installer/odbclists.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

static constexpr size_t kAttributesSize = 4096;
// Data source names and descriptions as the driver manager lists them.
static constexpr size_t kSourceNameSize = 33;
static constexpr size_t kSourceDescriptionSize = 256;

static char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

static bool equalIgnoringCase(const char *a, const char *b) {
  for (; *a && upperCase(*a) == upperCase(*b); a++, b++) {}
  return upperCase(*a) == upperCase(*b);
}

static bool listed(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// True when the attribute names Access files: FILEEXTNS and *.MDB in it,
// compared in upper case.
static bool namesAccessFiles(const char *attribute, size_t length) {
  char upper[kAttributesSize + 1];
  for (size_t i = 0; i < length; i++) upper[i] = upperCase(attribute[i]);
  upper[length] = '\0';
  return strstr(upper, "FILEEXTNS") && strstr(upper, "*.MDB");
}

// True when one of the NUL-ended strings in the first `size` bytes of
// attributes names Access files. The last may be cut short by the buffer.
static bool anyNamesAccessFiles(const char *attributes, size_t size) {
  size_t at = 0;
  while (at < size && attributes[at]) {
    size_t length = strnlen(attributes + at, size - at);
    if (namesAccessFiles(attributes + at, length)) return true;
    at += length + 1;
  }
  return false;
}

bool findAccessDriver(char name[kDriverNameSize]) {
  SQLHENV env;
  if (!listed(SQLAllocEnv(&env))) return false;
  char description[kDriverNameSize];
  char attributes[kAttributesSize];
  SQLSMALLINT descriptionLength, attributesLength;
  bool found = false;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (!found) {
    memset(attributes, 0, sizeof attributes);
    SQLRETURN rc = SQLDrivers(env, direction, reinterpret_cast<SQLCHAR *>(description),
                              sizeof description, &descriptionLength,
                              reinterpret_cast<SQLCHAR *>(attributes), sizeof attributes,
                              &attributesLength);
    if (!listed(rc)) break;
    direction = SQL_FETCH_NEXT;
    // A name cut short by the buffer names no driver; registering it would
    // give a data source that cannot connect.
    if (descriptionLength >= static_cast<SQLSMALLINT>(sizeof description)) continue;
    if (!anyNamesAccessFiles(attributes, sizeof attributes)) continue;
    memcpy(name, description, sizeof description);
    found = true;
  }
  SQLFreeEnv(env);
  return found;
}

bool dataSourceExists(const char *name) {
  SQLHENV env;
  if (!listed(SQLAllocEnv(&env))) return false;
  char source[kSourceNameSize];
  char description[kSourceDescriptionSize];
  SQLSMALLINT sourceLength, descriptionLength;
  bool found = false;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (!found && listed(SQLDataSources(env, direction, reinterpret_cast<SQLCHAR *>(source),
                                         sizeof source, &sourceLength,
                                         reinterpret_cast<SQLCHAR *>(description),
                                         sizeof description, &descriptionLength))) {
    direction = SQL_FETCH_NEXT;
    found = equalIgnoringCase(source, name);
  }
  SQLFreeEnv(env);
  return found;
}
