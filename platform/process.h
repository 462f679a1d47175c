// Commands run for a page: a process started through the shell, waited for
// with a time-out on a watcher thread, and ended with its whole group.
#pragma once

#include <cstddef>
#include <cstdint>

struct ChildProcess {
  int pid;     // the shell's process id, also its process group id
  int handle;  // a descriptor that becomes readable when it ends, or -1
};

// Starts "/bin/sh -c commandLine" in a process group of its own, in the
// caller's directory. Without request variables it has the caller's standard
// streams and environment. With them (a request of a persistent run, null
// ended "NAME=value" entries) its environment is the process's with the
// request's variables put over it, and its standard input is the null device
// rather than the socket the process listens on. With an output descriptor
// (not -1) its standard output goes there. Returns 0, or the error number
// when the process could not be created.
int startCommand(const char *commandLine, char *const *requestVariables, int output,
                 ChildProcess *child);

// Waits up to timeoutMs milliseconds for the process to end and collects it.
// True when it ended in time.
bool waitForProcess(ChildProcess *child, int32_t timeoutMs);

// Kills the process and everything else in its process group.
void killProcessGroup(ChildProcess *child);

// Releases what startCommand kept for waiting.
void releaseProcess(ChildProcess *child);

// Runs body(closure) on a new thread with a stack of at least stackSize
// bytes and returns when it has finished. Returns 0, or the error number
// when the thread could not be started (body has not run then).
int runOnThread(void (*body)(void *closure), void *closure, size_t stackSize);

// Fills out with random bytes; false when the system has none to give.
bool randomBytes(void *out, size_t size);

// The id of the running process.
int processId();
