// Which files the source display may show: page suffixes, the include path.
#include "debugger/showable.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "frontend/searchpath.h"
#include "platform/files.h"

namespace {

// The last part of the name is .tnx, .dbh or .tarnix, in any letter case.
bool hasPageSuffix(const char *name) {
  const char *dot = strrchr(name, '.');
  if (!dot || strchr(dot, '/') || strchr(dot, '\\')) return false;
  return strcasecmp(dot, ".tnx") == 0 || strcasecmp(dot, ".dbh") == 0 ||
         strcasecmp(dot, ".tarnix") == 0;
}

// The canonical system path of an internal name (links and ".." resolved);
// false when it does not exist.
bool canonical(const char *internal, char *out) {
  char sys[PATH_MAX];
  if (!toSystemPath(internal, sys, sizeof sys)) return false;
  return realpath(sys, out) != nullptr;
}

// The canonical file lies in the directory (given in internal form) or below.
bool liesIn(const char *file, const char *directory) {
  char dir[PATH_MAX];
  if (!canonical(*directory ? directory : ".", dir)) return false;
  size_t n = strlen(dir);
  if (n > 0 && dir[n - 1] == '/') n--;  // the root directory
  return strncmp(file, dir, n) == 0 && file[n] == '/';
}

// The canonical file lies in or below a directory of the include path.
bool liesInIncludePath(const char *file, const char *path) {
  if (!path) return false;
  char element[PATH_MAX];
  for (const char *p = path; *p;) {
    while (*p == ';') p++;
    size_t n = strcspn(p, ";");
    if (n == 0) break;
    if (n < sizeof element) {
      memcpy(element, p, n);
      element[n] = '\0';
      if (liesIn(file, element)) return true;
    }
    p += n;
  }
  return false;
}

}  // namespace

bool isShowableFile(RequestContext *ctx, const char *found, const char *pageName) {
  if (!found || !hasPageSuffix(found)) return false;
  char file[PATH_MAX];
  if (!canonical(found, file) || !hasPageSuffix(file)) return false;
  char pageDir[PATH_MAX];
  directoryOf(pageName, pageDir, sizeof pageDir);
  return liesIn(file, pageDir) || liesInIncludePath(file, ctx->io->includePath);
}
