// The registry file: an INI file with one section per key path.
#include "platform/registryfile.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TARNIX_REGISTRY_FILE
#define TARNIX_REGISTRY_FILE "/etc/tarnix/registry.ini"
#endif

namespace {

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

}  // namespace

bool visitRegistryFileKey(const char *keyPath, RegistryVisitor visit, void *closure) {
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

const char *registryFilePath() {
  const char *env = getenv("TARNIX_REGISTRY");
  return env && *env ? env : TARNIX_REGISTRY_FILE;
}
