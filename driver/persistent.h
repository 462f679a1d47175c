// The persistent run: FastCGI requests answered one after another.
#pragma once

// Answers the requests that arrive on the listening socket of standard input
// until it closes, each in a context of its own, and returns 0; returns 1
// when requests cannot be accepted at all, or after a request that left
// something behind that the next could see (the process manager then starts
// a fresh process).
int servePersistent(const char *argv0);
