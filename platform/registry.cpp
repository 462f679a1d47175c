// The read-only registry: the ODBC data-source key answered by the driver
// manager, every other key by the registry file.
#include "platform/registry.h"

#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <cstring>

#include "platform/registryfile.h"

namespace {

const char kOdbcSourcesKey[] = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";

// Visits the system data sources: name -> driver description. Entries the
// buffers would cut are passed over rather than handed out wrong.
bool visitOdbcSources(RegistryVisitor visit, void *closure) {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocEnv(&env))) return false;
  SQLCHAR name[256], description[1024];
  SQLSMALLINT nameLength = 0, descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST_SYSTEM;
  for (;;) {
    SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                  sizeof description, &descriptionLength);
    direction = SQL_FETCH_NEXT;
    if (!SQL_SUCCEEDED(rc)) break;
    if (nameLength >= static_cast<SQLSMALLINT>(sizeof name) ||
        descriptionLength >= static_cast<SQLSMALLINT>(sizeof description))
      continue;
    if (!visit(closure, reinterpret_cast<char *>(name), reinterpret_cast<char *>(description)))
      break;
  }
  SQLFreeEnv(env);
  return true;
}

// The closure of readRegistryValue: the wanted name and where its value goes.
struct ValueSearch {
  const char *name;
  char *out;
  size_t outSize;
  bool found;
};

bool takeValue(void *closure, const char *name, const char *value) {
  ValueSearch *search = static_cast<ValueSearch *>(closure);
  if (strcasecmp(name, search->name) != 0) return true;
  size_t n = strlen(value);
  if (n < search->outSize) {
    memcpy(search->out, value, n + 1);
    search->found = true;
  }
  return false;
}

}  // namespace

bool visitRegistryKey(const char *keyPath, RegistryVisitor visit, void *closure) {
  if (strcasecmp(keyPath, kOdbcSourcesKey) == 0) return visitOdbcSources(visit, closure);
  return visitRegistryFileKey(keyPath, visit, closure);
}

bool readRegistryValue(const char *keyPath, const char *name, char *out, size_t outSize) {
  ValueSearch search = {name, out, outSize, false};
  return visitRegistryKey(keyPath, takeValue, &search) && search.found;
}
