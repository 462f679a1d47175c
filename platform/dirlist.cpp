// Directory listings with the attributes of their entries: scandir, lstat,
// fnmatch.
#include "platform/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace {

// "." and ".." rank before every other name.
int dotRank(const char *name) {
  // Gives "." 0, ".." 1 and the rest 2; names such as ".git" or "..a" also get 2.
  if (name[0] != '.') return 2;
  if (name[1] == '\0') return 0;
  return name[1] == '.' && name[2] == '\0' ? 1 : 2;
}

int byName(const struct dirent **a, const struct dirent **b) {
  int ra = dotRank((*a)->d_name), rb = dotRank((*b)->d_name);
  if (ra != rb) return ra - rb;
  return strcmp((*a)->d_name, (*b)->d_name);
}

unsigned attributesOf(const struct stat &st, const char *name) {
  unsigned a = 0;
  if (S_ISDIR(st.st_mode))
    a |= AttrDirectory;
  else if (S_ISREG(st.st_mode))
    a |= AttrArchive;
  else
    a |= AttrSystem;
  // Rank 2 keeps "." and ".." from being marked hidden.
  if (name[0] == '.' && dotRank(name) == 2) a |= AttrHidden;
  // The mode bits decide, not the caller's rights, so the answer is the
  // same for every user (root included).
  if (!(st.st_mode & S_IWUSR)) a |= AttrReadOnly;
  return a;
}

}  // namespace

bool listDirectory(const char *pattern, DirectoryVisitor visit, void *closure) {
  char dir[4096];
  if (!toSystemPath(pattern, dir, sizeof dir)) return false;
  char *slash = strrchr(dir, '/');
  const char *match = slash ? slash + 1 : dir;
  const char *dirName = ".";
  // Cutting at a leading slash would leave an empty directory name, so the root is named outright.
  if (slash == dir) {
    dirName = "/";
  } else if (slash) {
    *slash = '\0';
    dirName = dir;
  }
  int fd = open(dirName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct dirent **entries = nullptr;
  // Scanning and fstatat both go through the descriptor, so they see the same directory even if
  // its path is renamed meanwhile.
  int n = scandirat(fd, ".", &entries, nullptr, byName);
  if (n < 0) {
    close(fd);
    return false;
  }
  bool going = true;
  for (int i = 0; i < n; i++) {
    const char *name = entries[i]->d_name;
    struct stat st;
    // Once the visitor returns false, the loop runs on only to free the remaining entries. An
    // entry removed since the scan fails fstatat and is skipped. Symbolic links are not followed,
    // so they are reported with AttrSystem.
    if (going && fnmatch(match, name, 0) == 0 &&
        fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      going = visit(closure, name, attributesOf(st, name));
    free(entries[i]);
  }
  free(entries);
  close(fd);
  return true;
}
