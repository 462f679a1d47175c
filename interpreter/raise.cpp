// The interpreter's runtime errors at a node's position.
#include "interpreter/raise.h"

#include <cstdio>

#include "base/hooks.h"
#include "base/io.h"
#include "base/messagelist.h"
#include "frontend/tree.h"

// Ends the run in one of two ways: runtime errors go to runtimeErrorPage with their position,
// internal errors to standard error and fatalExit.
void raiseError(RequestContext *ctx, const char *text, Position at) {
  runtimeErrorPage(ctx, text, SevFatal, at, "");
}

void raiseErrorInfo(RequestContext *ctx, const char *text, const char *info, Position at) {
  runtimeErrorPage(ctx, text, SevFatal, at, info ? info : "");
}

void internalError(RequestContext *ctx, const char *prefix, unsigned kind) {
  restoreOutput(ctx);
  // The closing quote comes from this format, the opening one from the prefix.
  fprintf(stderr, "%s%s'\n", prefix, kindNameText(kind));
  fatalExit(ctx, "Internal error");
}

void internalErrorLine(RequestContext *ctx, const char *line) {
  restoreOutput(ctx);
  fputs(line, stderr);
  fatalExit(ctx, "Internal error");
}
