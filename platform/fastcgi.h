// The FastCGI side of a persistent run: the listening socket the process was
// started with, and one request at a time on it, over libfcgi.
#pragma once

#include <cstdio>

struct FastCgiRequest {
  FILE *input;       // the request body
  FILE *output;      // the response: the CGI header and the page
  char **variables;  // the request's parameters, "NAME=value", null ended
  void *handle;      // libfcgi's record of the request
};

// True when standard input is a listening socket: a web server or process
// manager started the program to answer FastCGI requests on it.
bool startedWithListeningSocket();

// Prepares the request record for the socket on standard input; false when
// libfcgi cannot be set up.
bool openFastCgi(FastCgiRequest *request);

// Waits for the next request and opens its streams; false when no further
// request can be accepted (the socket was closed or failed).
bool acceptFastCgi(FastCgiRequest *request);

// Flushes and closes the request's streams and ends the request.
void finishFastCgi(FastCgiRequest *request);

// The number of descriptors the process has open, or -1 when they cannot be
// counted. The first call opens one (close-on-exec) that stays open and is
// counted from then on.
int countOpenDescriptors();

// The same number from a listing of the descriptor directory (the listing's
// own descriptor left out): the count's way where the kernel gives the
// directory no size, and the slow reference the fast count must agree with.
int listOpenDescriptors();

// Makes the directory of the file the working directory; false when it
// cannot be entered.
bool enterDirectoryOf(const char *path);
