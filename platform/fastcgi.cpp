// FastCGI requests over libfcgi, with stdio streams over the request's streams.
#include "platform/fastcgi.h"

#include <dirent.h>
#include <fcgiapp.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Serves FastCGI requests one at a time through ordinary stdio streams. openFastCgi comes first,
// since it makes the libfcgi record that accepting and finishing reach through the handle. Each
// accepted request gets two streams whose callbacks pass bytes to and from libfcgi, and
// finishFastCgi must end it before the next is accepted.
constexpr size_t kStreamBuffer = size_t{1} << 16;

FCGX_Request *libraryRequest(FastCgiRequest *r) { return static_cast<FCGX_Request *>(r->handle); }

ssize_t readBody(void *cookie, char *buffer, size_t size) {
  // libfcgi counts in int, so a larger request is cut to INT_MAX and answered with a short count.
  int n = FCGX_GetStr(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size),
                      static_cast<FCGX_Stream *>(cookie));
  return n < 0 ? -1 : n;
}

ssize_t writeResponse(void *cookie, const char *buffer, size_t size) {
  int n = FCGX_PutStr(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size),
                      static_cast<FCGX_Stream *>(cookie));
  return n < 0 ? -1 : n;
}

FILE *openStream(FCGX_Stream *stream, bool output) {
  // No close callback is set: fclose ends only the stdio side, and the libfcgi stream stays with
  // the request.
  cookie_io_functions_t io = {};
  if (output)
    io.write = writeResponse;
  else
    io.read = readBody;
  FILE *f = fopencookie(stream, output ? "w" : "r", io);
  if (f && output) setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
  return f;
}

}  // namespace

bool startedWithListeningSocket() {
  int listening = 0;
  socklen_t size = sizeof listening;
  // Fails when standard input is a file, pipe or terminal; a connected socket succeeds but leaves
  // 0.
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
  request->input = openStream(r->in, false);
  request->output = openStream(r->out, true);
  request->variables = r->envp;
  if (request->input && request->output) return true;
  // One of the two streams may be open here; finishFastCgi skips the null one.
  finishFastCgi(request);
  return false;
}

void finishFastCgi(FastCgiRequest *request) {
  if (request->input) fclose(request->input);
  // Closing flushes buffered output through writeResponse, so it must come before FCGX_Finish_r
  // ends the libfcgi stream underneath.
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

}  // namespace

int listOpenDescriptors() {
  DIR *d = opendir("/proc/self/fd");
  if (!d) return -1;
  int count = 0;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') count++;
  closedir(d);
  return count - 1;
}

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
  // For "/page" the part before the slash is empty, so the root is named outright.
  if (slash == path) return chdir("/") == 0;
  char dir[4096];
  size_t n = static_cast<size_t>(slash - path);
  if (n >= sizeof dir) return false;
  memcpy(dir, path, n);
  dir[n] = '\0';
  return chdir(dir) == 0;
}
