// FastCGI requests over libfcgi, with stdio streams over the request: the
// body read through libfcgi, the response written in records of its own.
#include "platform/fastcgi.h"

#include <dirent.h>
#include <fcgiapp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStreamBuffer = size_t{1} << 16;
// The most a record carries: a 16-bit length, kept a multiple of 8.
constexpr size_t kRecordContent = 65528;
constexpr unsigned char kVersion = 1;
constexpr unsigned char kStdoutRecord = 6;

FCGX_Request *libraryRequest(FastCgiRequest *r) { return static_cast<FCGX_Request *>(r->handle); }

ssize_t readBody(void *cookie, char *buffer, size_t size) {
  int n = FCGX_GetStr(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size),
                      static_cast<FCGX_Stream *>(cookie));
  return n < 0 ? -1 : n;
}

// The response goes to the connection in records cut from the stream's own
// buffer of 64 KB: libfcgi's stream would cut it at 8 KB and write each
// piece, and every write wakes the web server. libfcgi's stream of the
// response stays empty; ending the request, it writes the end of the
// response and of the request after what was written here.
struct Response {
  int connection;
  int requestId;
  bool failed;  // a write failed: the web server is gone
};
Response response;
char responseBuffer[kStreamBuffer];

// Writes the pieces whole, again after a partial write or an interruption;
// false when the connection fails.
bool writeAll(int fd, struct iovec *piece, int count) {
  while (count > 0) {
    ssize_t n = writev(fd, piece, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    size_t left = static_cast<size_t>(n);
    while (count > 0 && left >= piece->iov_len) {
      left -= piece->iov_len;
      piece++;
      count--;
    }
    if (count > 0) {
      piece->iov_base = static_cast<char *>(piece->iov_base) + left;
      piece->iov_len -= left;
    }
  }
  return true;
}

ssize_t writeResponse(void *cookie, const char *buffer, size_t size) {
  Response *r = static_cast<Response *>(cookie);
  if (r->failed) return -1;
  for (size_t done = 0; done < size;) {
    size_t n = size - done < kRecordContent ? size - done : kRecordContent;
    unsigned char header[8] = {kVersion,
                               kStdoutRecord,
                               static_cast<unsigned char>(r->requestId >> 8),
                               static_cast<unsigned char>(r->requestId),
                               static_cast<unsigned char>(n >> 8),
                               static_cast<unsigned char>(n),
                               0,
                               0};
    struct iovec piece[2] = {{header, sizeof header}, {const_cast<char *>(buffer + done), n}};
    if (!writeAll(r->connection, piece, 2)) {
      r->failed = true;
      return -1;
    }
    done += n;
  }
  return static_cast<ssize_t>(size);
}

FILE *openBody(FCGX_Stream *stream) {
  cookie_io_functions_t io = {};
  io.read = readBody;
  return fopencookie(stream, "r", io);
}

FILE *openResponse(const FCGX_Request *r) {
  response = Response{r->ipcFd, r->requestId, false};
  cookie_io_functions_t io = {};
  io.write = writeResponse;
  FILE *f = fopencookie(&response, "w", io);
  if (f) setvbuf(f, responseBuffer, _IOFBF, kStreamBuffer);
  return f;
}

}  // namespace

bool startedWithListeningSocket() {
  int listening = 0;
  socklen_t size = sizeof listening;
  if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0) return false;
  return listening != 0;
}

bool openFastCgi(FastCgiRequest *request) {
  *request = {};
  if (FCGX_Init() != 0) return false;
  auto *r = static_cast<FCGX_Request *>(calloc(1, sizeof(FCGX_Request)));
  if (!r || FCGX_InitRequest(r, STDIN_FILENO, 0) != 0) {
    free(r);
    return false;
  }
  request->handle = r;
  return true;
}

bool acceptFastCgi(FastCgiRequest *request) {
  FCGX_Request *r = libraryRequest(request);
  if (FCGX_Accept_r(r) != 0) return false;
  // Commands the pages start must not inherit the connection.
  if (r->ipcFd >= 0) fcntl(r->ipcFd, F_SETFD, FD_CLOEXEC);
  request->input = openBody(r->in);
  request->output = openResponse(r);
  request->variables = r->envp;
  if (request->input && request->output) return true;
  finishFastCgi(request);
  return false;
}

void finishFastCgi(FastCgiRequest *request) {
  if (request->input) fclose(request->input);
  if (request->output) fclose(request->output);
  request->input = request->output = nullptr;
  request->variables = nullptr;
  FCGX_Finish_r(libraryRequest(request));
}

namespace {

// The process's descriptor directory, opened on the first count and kept:
// the kernel gives the number of open descriptors as its size, one small
// call instead of a listing. Opened once only, so that a count never jumps
// by the directory's own descriptor.
int descriptorDirectory = -1;
bool directoryTried = false;

// The entries of the descriptor directory, listed: for kernels that give it
// no size. The listing's own descriptor is left out.
int listOpenDescriptors() {
  DIR *d = opendir("/proc/self/fd");
  if (!d) return -1;
  int count = 0;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') count++;
  closedir(d);
  return count - 1;
}

}  // namespace

int countOpenDescriptors() {
  if (!directoryTried) {
    directoryTried = true;
    descriptorDirectory = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  struct stat st;
  // The standard descriptors and this one are open: a size of 0 means the
  // kernel does not count.
  if (descriptorDirectory >= 0 && fstat(descriptorDirectory, &st) == 0 && st.st_size > 0)
    return st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
  return listOpenDescriptors();
}

bool enterDirectoryOf(const char *path) {
  const char *slash = strrchr(path, '/');
  if (!slash) return true;
  if (slash == path) return chdir("/") == 0;
  char dir[4096];
  size_t n = static_cast<size_t>(slash - path);
  if (n >= sizeof dir) return false;
  memcpy(dir, path, n);
  dir[n] = '\0';
  return chdir(dir) == 0;
}
