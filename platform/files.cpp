// File services on Linux: internal paths turned to slashes, streams, lines, removal.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Carries out file operations on internal paths, each converted here into a local buffer before
// the system call. A path that does not fit, its terminating zero included, fails like a file that
// cannot be opened. Streams handed out belong to the caller, while the canOpen checks close their
// own.
bool toSystemPath(const char *path, char *out, size_t size) {
  size_t n = strlen(path);
  if (n + 1 > size) return false;
  for (size_t i = 0; i <= n; i++) out[i] = path[i] == '\\' ? '/' : path[i];
  return true;
}

static FILE *openAs(const char *path, const char *mode) {
  char sys[4096];
  if (!toSystemPath(path, sys, sizeof sys)) return nullptr;
  return fopen(sys, mode);
}

FILE *openFileRead(const char *path) { return openAs(path, "rb"); }
FILE *openFileWrite(const char *path) { return openAs(path, "wb"); }
FILE *openFileAppend(const char *path) { return openAs(path, "ab"); }

bool canOpenForRead(const char *path) {
  FILE *f = openFileRead(path);
  if (!f) return false;
  fclose(f);
  return true;
}

// A descriptor on a regular file (links followed), or -1. O_NONBLOCK:
// opening a FIFO for reading would otherwise wait for a writer.
static int openRegular(const char *path) {
  char sys[4096];
  if (!toSystemPath(path, sys, sizeof sys)) return -1;
  int fd = open(sys, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

FILE *openRegularFileRead(const char *path) {
  int fd = openRegular(path);
  if (fd < 0) return nullptr;
  // Reads wait for data again; O_NONBLOCK was the only status flag set.
  if (fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE *f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

FILE *createNewFile(const char *path, bool *taken) {
  *taken = false;
  char sys[4096];
  if (!toSystemPath(path, sys, sizeof sys)) return nullptr;
  // O_EXCL makes the test for an existing file and the creation one step, so two processes cannot
  // both create it.
  int fd = open(sys, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *taken = errno == EEXIST;
    return nullptr;
  }
  FILE *f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

bool canOpenRegularForRead(const char *path) {
  // What openRegularFileRead does past this cannot fail for want of access.
  int fd = openRegular(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int streamDescriptor(FILE *f) { return fileno(f); }

bool isCharacterDevice(FILE *f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISCHR(st.st_mode);
}

size_t readLine(FILE *f, char *buffer, size_t size) {
  buffer[0] = '\0';
  // fgets keeps the newline: an empty line gives 1, while end of file gives 0.
  if (!fgets(buffer, static_cast<int>(size), f)) return 0;
  return strlen(buffer);
}

bool removeFile(const char *path) {
  char sys[4096];
  return toSystemPath(path, sys, sizeof sys) && unlink(sys) == 0;
}
