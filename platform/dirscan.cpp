// Directory scans by wildcard: opendir, fnmatch and the entries' times.
#include "platform/dirscan.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/files.h"

long scanDirectory(const char *directory, const char *pattern, DirVisitor visit, void *data) {
  char sys[4096];
  if (!toSystemPath(directory, sys, sizeof sys)) return -ENAMETOOLONG;
  DIR *d = opendir(*sys ? sys : ".");
  if (!d) return -errno;
  long count = 0;
  while (struct dirent *e = readdir(d)) {
    const char *name = e->d_name;
    if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
    if (fnmatch(pattern, name, 0) != 0) continue;
    struct stat st;
    // An entry that vanished since readdir has no time; it still counts as
    // matched, with the oldest time, as a listing taken a moment earlier
    // would have shown it.
    int64_t written = fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mtime : 0;
    visit(data, name, written);
    count++;
  }
  closedir(d);
  return count;
}
