// The page state: what is being run and where.
#pragma once

#include "base/positions.h"

struct RequestContext;
struct Value;

struct PageState {
  Position position;         // statement being executed; built-ins report here
  const Value *traceValue;   // tracing is on while this value is a Boolean
  char *fileName;            // copy of the page file name being run
  bool socketsStarted;       // host-name service in use (nothing to start here)
};

void beginPage(RequestContext *ctx);
void closePage(RequestContext *ctx);
