// Running the sendmail-compatible command with the message on its input.
#include "platform/cmc/sendmail.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace {

// Writes all of the text; false when the reader went away.
bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The spawned shell's exit status; -1 when it did not exit normally.
int waitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// pipeToCommand with SIGCHLD at its default.
bool runWithMessage(const char *commandLine, const std::string &message) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  char sh[] = "/bin/sh", dashC[] = "-c";
  char *argv[] = {sh, dashC, const_cast<char *>(commandLine), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return false;
  }
  // A command that stops reading must not end the whole request.
  struct sigaction ignore = {}, previous;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  bool written = writeAll(fds[1], message);
  close(fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  return waitExit(pid) == 0 && written;
}

}  // namespace

bool pipeToCommand(const char *commandLine, const std::string &message) {
  // A program can inherit SIGCHLD ignored from whatever started it; the
  // system then reaps the command itself and its exit status is lost, so a
  // message that went out would be reported as failed.
  struct sigaction byDefault = {}, previous;
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &byDefault, &previous);
  bool sent = runWithMessage(commandLine, message);
  sigaction(SIGCHLD, &previous, nullptr);
  return sent;
}
