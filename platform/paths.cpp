// Finding the program's own path on Linux.
#include "platform/paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

// Builds the path in a local buffer, from argv0 if it holds a slash, else from the /proc link, and
// converts it once it is known to fit.
static void toInternal(char *p) {
  for (; *p; p++)
    if (*p == '/') *p = '\\';
}

bool programPath(const char *argv0, char *out, size_t size) {
  char buf[4096];
  if (argv0 && strchr(argv0, '/')) {
    if (argv0[0] == '/') {
      snprintf(buf, sizeof buf, "%s", argv0);
    } else {
      char cwd[2048];
      if (!getcwd(cwd, sizeof cwd)) return false;
      // "./bin/x" started in /srv becomes "/srv/bin/x".
      const char *rel = argv0;
      while (rel[0] == '.' && rel[1] == '/') rel += 2;
      snprintf(buf, sizeof buf, "%s/%s", cwd, rel);
    }
  } else {
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return false;
    // readlink writes no terminating zero.
    buf[n] = '\0';
  }
  if (strlen(buf) + 1 > size) return false;
  strcpy(out, buf);
  toInternal(out);
  return true;
}
