// The broken-pipe signal, caught so that it does not end the run.
#include "platform/signals.h"

#include <csignal>

// A handler rather than SIG_IGN: an ignored signal would stay ignored in the
// commands the shell tag starts, a caught one goes back to the default there.
static void onBrokenPipe(int) {}

void surviveBrokenPipes() {
  struct sigaction action = {};
  action.sa_handler = onBrokenPipe;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}
