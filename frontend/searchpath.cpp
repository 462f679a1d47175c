// Directory and base names, the include path and the searches along it.
#include "frontend/searchpath.h"

#include <cstdio>
#include <cstring>

#include "base/hooks.h"
#include "base/idents.h"
#include "base/messagelist.h"
#include "platform/files.h"

// Splits names at either separator and looks a file up along a list of directories separated by
// ";". Both searches hand each directory, completed with a trailing backslash, to one shared loop
// that appends the file name in the caller's buffer and tries to open the result. The first name
// that opens wins and stays in that buffer. The include-name check works on the text of the name
// alone and opens nothing.
const char *searchResultText(int code) {
  switch (code) {
    case SearchFound: return "File found in search path";
    case SearchNotFound: return "File not found in search path";
    case SearchTooLong: return "Resulting file name too long";
    default: return "Illegal search path or name";
  }
}

bool isAbsolute(const char *name) {
  return name[0] && (isPathSeparator(name[0]) || name[1] == ':');
}

static const char *lastSeparator(const char *path) {
  const char *last = nullptr;
  for (const char *p = path; *p; p++)
    if (isPathSeparator(*p)) last = p;
  return last;
}

// Cuts the text to size - 1 bytes, so the result is terminated whenever size is not 0; a size of 0
// writes nothing.
static void copyBounded(char *out, size_t size, const char *s, size_t n) {
  if (size == 0) return;
  if (n >= size) n = size - 1;
  memcpy(out, s, n);
  out[n] = '\0';
}

void directoryOf(const char *path, char *out, size_t size) {
  const char *last = path ? lastSeparator(path) : nullptr;
  if (!last) {
    copyBounded(out, size, ".\\", 2);
    return;
  }
  copyBounded(out, size, path, static_cast<size_t>(last - path) + 1);
}

// The suffix is compared with letter case and may be null. For "a\b.tnx" and ".tnx" the base has 5
// characters, 4 of them match, and "b" is left.
void baseName(const char *path, char *out, size_t size, const char *suffix) {
  const char *last = lastSeparator(path);
  const char *base = last ? last + 1 : path;
  size_t n = strlen(base);
  if (suffix) {
    size_t k = strlen(suffix);
    if (k <= n && memcmp(base + n - k, suffix, k) == 0) n -= k;
  }
  copyBounded(out, size, base, n);
}

// Copies the next element of the path into out with a trailing backslash and
// moves *path past the following separators.
static int nextElement(const char **path, char *out, size_t size) {
  const char *p = *path;
  size_t n = 0;
  while (p[n] && p[n] != ';') n++;
  // The path moves on before any test, so "a;;b" continues at "b" whatever the code returned for
  // "a".
  const char *rest = p + n;
  while (*rest == ';') rest++;
  *path = rest;
  if (n == 0) return SearchIllegal;
  bool slash = isPathSeparator(p[n - 1]);
  // Counts the added backslash and the terminator: "lib" needs 5 bytes.
  if (n + (slash ? 0 : 1) + 1 > size) return SearchTooLong;
  memcpy(out, p, n);
  if (!slash) out[n++] = '\\';
  out[n] = '\0';
  return SearchFound;
}

// Drops every "." component: ".\" at the start or right after a separator.
static void removeDotComponents(char *s) {
  // Works in place, as w never passes r: ".\a\.\b\" becomes "a\b\". "..\" stays, because its
  // second dot follows no separator.
  char *w = s;
  for (char *r = s; *r;) {
    bool atStart = r == s || isPathSeparator(r[-1]);
    if (atStart && r[0] == '.' && isPathSeparator(r[1])) {
      r += 2;
      continue;
    }
    *w++ = *r++;
  }
  *w = '\0';
}

static int searchElements(const char *path, const char *name, char *out, size_t size,
                          bool dropDots, bool (*canOpen)(const char *)) {
  size_t nameLen = strlen(name);
  while (*path) {
    int code = nextElement(&path, out, size);
    // An element that does not fit ends the whole search; later directories are not tried.
    if (code != SearchFound) {
      out[0] = '\0';
      return code;
    }
    if (dropDots) removeDotComponents(out);
    size_t len = strlen(out);
    // With a size of 256 and a name of 10 characters, the directory may have at most 237.
    if (len + nameLen + 8 >= size) {
      out[0] = '\0';
      return SearchTooLong;
    }
    memcpy(out + len, name, nameLen + 1);
    if (canOpen(out)) return SearchFound;
  }
  out[0] = '\0';
  return SearchNotFound;
}

int searchFile(const char *path, const char *name, char *out, size_t size) {
  out[0] = '\0';
  if (!path || !name || !*name) return SearchIllegal;
  while (*path == ';') path++;
  // A path that is empty or holds just ";" leaves the name to be tried as it stands, like an
  // absolute one.
  if (!*path || isAbsolute(name)) {
    if (strlen(name) + 1 > size) return SearchTooLong;
    strcpy(out, name);
    return canOpenForRead(out) ? SearchFound : SearchNotFound;
  }
  return searchElements(path, name, out, size, true, canOpenForRead);
}

int searchFilePlain(const char *path, const char *name, char *out, size_t size) {
  out[0] = '\0';
  if (!path || !name || !*name) return SearchIllegal;
  while (*path == ';') path++;
  // An empty path runs no round of the loop and gives SearchNotFound.
  return searchElements(path, name, out, size, false, canOpenRegularForRead);
}

bool endsInPageExtension(const char *name) {
  const char *dot = strrchr(name, '.');
  if (!dot) return false;
  // The comparison starts at the last dot, so "a.tnx.bak" fails.
  return equalsFolded(dot, ".tnx") || equalsFolded(dot, ".dbh") || equalsFolded(dot, ".tarnix");
}

bool hasPageExtension(const char *name) { return !isAbsolute(name) && endsInPageExtension(name); }

void checkIncludeName(RequestContext *ctx, Position at, const char *name) {
  if (hasPageExtension(name)) return;
  char info[1024];
  snprintf(info, sizeof info, ": %s", name);
  runtimeErrorPage(ctx, "Include filenames must  be relative and must end on .tnx", SevFatal, at,
                   info);
}
