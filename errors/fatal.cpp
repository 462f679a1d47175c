// The fatal exit and the lines of the error log.
#include "errors/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "base/context.h"
#include "base/io.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"
#include "sessions/session.h"

// Ends a run after a fatal error and appends lines to the error log. endRunFatally releases the
// session and flushes the output, then hands control to the trap if one is set, or else frees the
// context and exits with status 1. The trap is one static for the process, so it holds for each
// later request until setFatalTrap changes it.
static FatalTrap fatalTrap = nullptr;

void setFatalTrap(FatalTrap trap) { fatalTrap = trap; }

void endRunFatally(RequestContext *ctx, const char *reason) {
  (void)reason;
  releaseSessionFile(ctx);
  flushOutput(ctx);
  if (fatalTrap) fatalTrap(ctx);
  // Reached only without a trap; with one, the caller destroys the context itself.
  releaseContext(ctx);
  fflush(stdout);
  fflush(stderr);
  exit(1);
}

static const char *const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void appendErrorLog(RequestContext *ctx, const char *text) {
  // An error may come before the context has its io or configuration; the line is then dropped
  // silently, as it is when no log is set or it cannot be opened.
  const Configuration *cfg = ctx->io ? ctx->io->config : nullptr;
  const char *log = cfg ? configText(cfg, CfgErrorLog) : nullptr;
  if (!log || !*log) return;
  FILE *f = openFileAppend(log);
  if (!f) return;
  LocalTime t = localNow();
  const char *addr = remoteAddress(ctx);
  const char *url = scriptName(ctx);
  // Months count from 1 and the table from 0, so month 3 takes index 2, Mar.
  fprintf(f, "[%s %s %2i %.2i:%.2i:%.2i %4i] from: %s, url: %s, %s\n", kWeekdays[t.weekday],
          kMonths[t.month - 1], t.day, t.hour, t.minute, t.second, t.year,
          addr ? addr : "(null)", url ? url : "(null)", text);
  fclose(f);
}
