// The hooks through which the layers below reach services of the layers above:
// the error pages, the debugger, the loaded session data and the end of the
// context.
#pragma once

#include <cstdlib>

#include "base/context.h"
#include "base/positions.h"

struct Node;
struct TupleData;

// One entry per service. The driver points every entry at its function in
// errors/, debugger/ or driver/ before any module begins; nothing changes it
// later. The entries marked "does not return" end the run.
struct LayerHooks {
  // Releases the session file, flushes, destroys the context, exits with 1.
  // Does not return.
  void (*fatalExit)(RequestContext *ctx, const char *reason);
  // Appends one line to the configured error log, if there is one.
  void (*logError)(RequestContext *ctx, const char *text);
  // The runtime error page, then the fatal exit. Does not return.
  void (*runtimeErrorPage)(RequestContext *ctx, const char *message, int severity, Position at,
                           const char *info);
  // The database error page, then the fatal exit. Does not return.
  void (*databaseErrorPage)(RequestContext *ctx, const char *statement, Position at);
  // The page of a parse that recorded messages (ends the run for visitors).
  void (*syntaxErrorPage)(RequestContext *ctx, Node *tree, const char *file);
  // The errors of page source computed at run time, for developers.
  void (*computedSyntaxErrors)(RequestContext *ctx, const char *text);
  // The HTML view of a tuple value, with `withName` its name before it.
  void (*tupleView)(RequestContext *ctx, TupleData *body, const char *name, bool withName);
  // Runs every module's close operation and frees the context.
  void (*destroyContext)(RequestContext *ctx);
};

// Whether the storage lies inside the loaded session data, which stays until
// the context is destroyed: releases must not free it, and a text there is
// not grown in place. The session store installs the test in the context
// when it loads data, so a request that loads none pays one test of a null
// pointer on each release.
inline bool isSessionStorage(RequestContext *ctx, const void *p) {
  return ctx->sessionStorage && ctx->sessionStorage(ctx, p);
}

// The calls below go through the table; they are only on error paths and in
// the HTML view of tuples, so the indirect call costs nothing that matters.

// Releases the session file, flushes the streams, destroys the context and
// ends the process with status 1. The reason names the cause for a reader of
// the code; it is not written anywhere.
[[noreturn]] inline void fatalExit(RequestContext *ctx, const char *reason) {
  ctx->hooks->fatalExit(ctx, reason);
  abort();  // not reached: the hook does not return
}

// Appends one line to the configured error log; does nothing without one or
// when the log cannot be opened. Allocates nothing.
inline void logError(RequestContext *ctx, const char *text) { ctx->hooks->logError(ctx, text); }

// The runtime error page, developer or visitor form, then the fatal exit.
[[noreturn]] inline void runtimeErrorPage(RequestContext *ctx, const char *message, int severity,
                                          Position at, const char *info) {
  ctx->hooks->runtimeErrorPage(ctx, message, severity, at, info);
  abort();
}

// The page that ends a run when the database fails. The statement is the SQL
// text or the label of the failing step ("Connect", "Get Next", "Close
// Query", "Select Database").
[[noreturn]] inline void databaseErrorPage(RequestContext *ctx, const char *statement,
                                           Position at) {
  ctx->hooks->databaseErrorPage(ctx, statement, at);
  abort();
}

// The page for a parse of `file` that recorded messages. A visitor who may
// not debug gets the offline page and the run ends. A developer gets the
// source display of the file (and of included files with messages); then the
// caller ends the run, after saying why where that helps.
inline void showSyntaxErrorPage(RequestContext *ctx, Node *tree, const char *file) {
  ctx->hooks->syntaxErrorPage(ctx, tree, file);
}

// The errors of page source computed at run time: the text and the messages.
// Shown to developers only; the caller raises its error afterwards.
inline void showComputedSyntaxErrors(RequestContext *ctx, const char *text) {
  ctx->hooks->computedSyntaxErrors(ctx, text);
}

// The HTML view of a tuple value as the output tag and the field formats
// print it; the root of its paths is the name, or "this" when it is null.
// With `withName` the name stands before the view in a small table.
inline void viewTuple(RequestContext *ctx, TupleData *body, const char *name, bool withName) {
  ctx->hooks->tupleView(ctx, body, name, withName);
}

// Runs every module's close operation and frees the context, as the driver
// does at the end of a run: the fatal exit's last step before the process
// ends. The context must not be used afterwards.
inline void releaseContext(RequestContext *ctx) { ctx->hooks->destroyContext(ctx); }
