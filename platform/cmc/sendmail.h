// Handing a message to a sendmail-compatible program.
#pragma once

#include <string>

// Runs the command line through /bin/sh -c with the message on its standard
// input (its standard output goes to standard error, never into the page).
// True when the command started, took the whole message and exited with 0.
bool pipeToCommand(const char *commandLine, const std::string &message);
