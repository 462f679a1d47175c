// Files replaced whole through a temporary file beside them and a rename.
#include "platform/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/files.h"

// The mode of a file that is newly created: 0666 less the process's mask.
static mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The target's system path with a symbolic link resolved; false when it
// does not fit or the link leads nowhere that can be named.
static bool resolveTarget(const char *path, char *out, size_t size) {
  if (!toSystemPath(path, out, size)) return false;
  struct stat st;
  if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  char *real = realpath(out, nullptr);
  if (!real) return false;
  bool fits = strlen(real) < size;
  if (fits) strcpy(out, real);
  free(real);
  return fits;
}

bool beginReplacement(const char *path, FileReplacement *r) {
  r->stream = nullptr;
  if (!*path || !resolveTarget(path, r->target, sizeof r->target)) return false;
  struct stat old;
  bool exists = stat(r->target, &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || access(r->target, W_OK) != 0)) return false;
  int n = snprintf(r->temporary, sizeof r->temporary, "%s.XXXXXX", r->target);
  if (n < 0 || static_cast<size_t>(n) >= sizeof r->temporary) return false;
  int fd = mkostemp(r->temporary, O_CLOEXEC);
  if (fd < 0) return false;
  if (exists) {
    // Best effort: only a privileged process may give the file away.
    int given = fchown(fd, old.st_uid, old.st_gid);
    (void)given;
    fchmod(fd, old.st_mode & 07777);
  } else {
    fchmod(fd, newFileMode());
  }
  r->stream = fdopen(fd, "wb");
  if (r->stream) return true;
  close(fd);
  unlink(r->temporary);
  return false;
}

bool commitReplacement(FileReplacement *r) {
  bool ok = fflush(r->stream) == 0 && !ferror(r->stream) && fsync(fileno(r->stream)) == 0;
  ok = fclose(r->stream) == 0 && ok;
  r->stream = nullptr;
  if (ok && rename(r->temporary, r->target) == 0) return true;
  unlink(r->temporary);
  return false;
}

void abandonReplacement(FileReplacement *r) {
  if (r->stream) fclose(r->stream);
  r->stream = nullptr;
  unlink(r->temporary);
}
