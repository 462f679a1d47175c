// Private files created new for one run.
#include "platform/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

// Creates an empty file; O_EXCL joins the check for a taken name and the creation in one step.
int createPrivateFile(const char *path) {
  char sys[4096];
  if (!toSystemPath(path, sys, sizeof sys)) return ENAMETOOLONG;
  int fd = open(sys, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}
