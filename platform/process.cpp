// Processes for the shell tag: spawning through /bin/sh, waiting with a
// time-out, killing the process group, and the watcher thread.
#include "platform/process.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>

extern char **environ;

namespace {

// A descriptor for the child that polls readable when it exits; -1 where the
// kernel has none, and waiting falls back to polling waitpid.
int openProcessHandle(int pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  return -1;
}

// True when the child has ended; it is collected then.
bool reaped(ChildProcess *child) {
  int status;
  pid_t r;
  do r = waitpid(child->pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  return r == child->pid || (r < 0 && errno == ECHILD);
}

int64_t nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

struct ThreadStart {
  void (*body)(void *);
  void *closure;
};

void *threadMain(void *arg) {
  ThreadStart *start = static_cast<ThreadStart *>(arg);
  start->body(start->closure);
  return nullptr;
}

// The length of the name of a "NAME=value" entry.
size_t nameLength(const char *entry) {
  const char *eq = strchr(entry, '=');
  return eq ? static_cast<size_t>(eq - entry) : strlen(entry);
}

bool namedIn(char *const *vars, const char *entry) {
  size_t n = nameLength(entry);
  for (; *vars; vars++)
    if (nameLength(*vars) == n && strncmp(*vars, entry, n) == 0) return true;
  return false;
}

// The process environment without the entries the request names, then the
// request's entries; a malloc'd array of borrowed strings, or null.
char **mergedEnvironment(char *const *request) {
  size_t count = 0;
  for (char **e = environ; *e; e++) count++;
  for (char *const *e = request; *e; e++) count++;
  char **merged = static_cast<char **>(malloc((count + 1) * sizeof(char *)));
  if (!merged) return nullptr;
  size_t n = 0;
  for (char **e = environ; *e; e++)
    if (!namedIn(request, *e)) merged[n++] = *e;
  for (char *const *e = request; *e; e++) merged[n++] = *e;
  merged[n] = nullptr;
  return merged;
}

}  // namespace

int startCommand(const char *commandLine, char *const *requestVariables, int output,
                 ChildProcess *child) {
  child->pid = -1;
  child->handle = -1;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return errno;
  // A group of its own, so that a kill reaches whatever the command started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  char sh[] = "/bin/sh", dashC[] = "-c";
  char *argv[] = {sh, dashC, const_cast<char *>(commandLine), nullptr};
  pid_t pid;
  int rc;
  if (!requestVariables) {
    rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  } else {
    char **env = mergedEnvironment(requestVariables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    rc = env ? posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, env) : ENOMEM;
    posix_spawn_file_actions_destroy(&actions);
    free(env);
  }
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  child->pid = pid;
  child->handle = openProcessHandle(pid);
  return 0;
}

bool waitForProcess(ChildProcess *child, int32_t timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    if (reaped(child)) return true;
    int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    if (child->handle < 0) {
      sleepMs(left < 5 ? static_cast<int>(left) : 5);
      continue;
    }
    struct pollfd p = {child->handle, POLLIN, 0};
    poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
  }
}

void killProcessGroup(ChildProcess *child) {
  if (child->pid <= 0) return;
  kill(-child->pid, SIGKILL);
  kill(child->pid, SIGKILL);  // in case it left its group
}

void releaseProcess(ChildProcess *child) {
  if (child->handle >= 0) close(child->handle);
  child->handle = -1;
}

int runOnThread(void (*body)(void *closure), void *closure, size_t stackSize) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  if (stackSize < static_cast<size_t>(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attr, stackSize);
  ThreadStart start = {body, closure};
  pthread_t thread;
  rc = pthread_create(&thread, &attr, threadMain, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return rc;
  return pthread_join(thread, nullptr);
}

bool randomBytes(void *out, size_t size) {
  char *p = static_cast<char *>(out);
  while (size > 0) {
    ssize_t n = getrandom(p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int processId() { return static_cast<int>(getpid()); }
