// The read-only registry: the registry file, and the ODBC data-source key
// answered by the driver manager.
#include "platform/registry.h"

#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TARNIX_REGISTRY_FILE
#define TARNIX_REGISTRY_FILE "/etc/tarnix/registry.ini"
#endif

namespace {

const char kOdbcSourcesKey[] = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";

using Visitor = bool (*)(void *closure, const char *name, const char *value);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops the blanks at both ends of text[0..n) in place; returns the start.
char *trimmed(char *text, size_t n) {
  while (n > 0 && isBlank(text[n - 1])) n--;
  text[n] = '\0';
  while (isBlank(*text)) text++;
  return text;
}

// The key path of a section line "[path]", or null for any other line.
char *sectionName(char *line) {
  if (*line != '[') return nullptr;
  char *end = strrchr(line, ']');
  if (!end) return nullptr;
  return trimmed(line + 1, static_cast<size_t>(end - line - 1));
}

// Visits the "name=value" lines of the key's section in the registry file.
// False when the file cannot be read or has no such section.
bool visitFileKey(const char *keyPath, Visitor visit, void *closure) {
  FILE *f = fopen(registryFilePath(), "r");
  if (!f) return false;
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  bool found = false, inKey = false, going = true;
  while (going && (n = getline(&line, &capacity, f)) >= 0) {
    char *text = trimmed(line, static_cast<size_t>(n));
    if (*text == ';' || *text == '#' || *text == '\0') continue;
    if (char *section = sectionName(text)) {
      inKey = strcasecmp(section, keyPath) == 0;
      found = found || inKey;
      continue;
    }
    char *equals = strchr(text, '=');
    if (!inKey || !equals) continue;
    *equals = '\0';
    char *name = trimmed(text, static_cast<size_t>(equals - text));
    char *value = trimmed(equals + 1, strlen(equals + 1));
    going = visit(closure, name, value);
  }
  free(line);
  fclose(f);
  return found;
}

// Visits the system data sources: name -> driver description. Entries the
// buffers would cut are passed over rather than handed out wrong.
bool visitOdbcSources(Visitor visit, void *closure) {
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

const char *registryFilePath() {
  const char *env = getenv("TARNIX_REGISTRY");
  return env && *env ? env : TARNIX_REGISTRY_FILE;
}

bool visitRegistryKey(const char *keyPath, Visitor visit, void *closure) {
  if (strcasecmp(keyPath, kOdbcSourcesKey) == 0) return visitOdbcSources(visit, closure);
  return visitFileKey(keyPath, visit, closure);
}

bool readRegistryValue(const char *keyPath, const char *name, char *out, size_t outSize) {
  ValueSearch search = {name, out, outSize, false};
  return visitRegistryKey(keyPath, takeValue, &search) && search.found;
}
