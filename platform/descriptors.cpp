// Descriptor-level file services: open for update, pread/pwrite, fcntl locks.
#include "platform/descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

// Wraps descriptor calls so that callers see plain results: interrupted opens, transfers and
// truncations are repeated, and partial reads and writes are continued. Paths pass through
// toSystemPath before they reach the system. Reads and writes carry their own offset and leave the
// file position alone.
static int openSystem(const char *path, int flags, mode_t mode) {
  char sys[4096];
  if (!toSystemPath(path, sys, sizeof sys)) return -1;
  int fd;
  do fd = open(sys, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int openForUpdate(const char *path) { return openSystem(path, O_RDWR, 0); }

int openOrCreatePrivate(const char *path) { return openSystem(path, O_RDWR | O_CREAT, 0600); }

// Closing any descriptor of a file drops every fcntl record lock the process holds on that file,
// including locks taken through another descriptor.
void closeDescriptor(int fd) { close(fd); }

int64_t readAt(int fd, void *buffer, size_t n, uint64_t offset) {
  char *p = static_cast<char *>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file: asking for 100 bytes at offset 40 of a 60-byte file returns 20.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

bool writeAt(int fd, const void *bytes, size_t n, uint64_t offset) {
  const char *p = static_cast<const char *>(bytes);
  size_t done = 0;
  while (done < n) {
    ssize_t w = pwrite(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool truncateFile(int fd, uint64_t length) {
  int r;
  do r = ftruncate(fd, static_cast<off_t>(length));
  while (r < 0 && errno == EINTR);
  return r == 0;
}

int64_t descriptorSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// One fcntl record-lock request on the range, repeated until it is granted.
// F_SETLKW waits for the holder; a signal or a refusal such as ENOLCK only
// makes us try again, as the lock has no time limit.
static void setLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(fd, F_SETLKW, &fl) != 0) {
    if (errno == EBADF || errno == EINVAL) return;
    // An interrupted wait is resumed at once; other refusals pause 10 ms so that the loop does not
    // spin.
    if (errno != EINTR) usleep(10000);
  }
}

// A length of 0 means, to fcntl, everything from the offset on, however far the file grows.
void lockBytes(int fd, uint64_t offset, uint64_t length) { setLock(fd, F_WRLCK, offset, length); }

void unlockBytes(int fd, uint64_t offset, uint64_t length) {
  setLock(fd, F_UNLCK, offset, length);
}

bool isSameFile(int fd, const char *path) {
  char sys[4096];
  struct stat a, b;
  if (!toSystemPath(path, sys, sizeof sys)) return false;
  if (fstat(fd, &a) != 0 || stat(sys, &b) != 0) return false;
  // Device and inode together identify a file, so hard links, symbolic links and other spellings
  // of the path compare equal.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
