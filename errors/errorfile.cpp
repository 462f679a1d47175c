// Naming and writing the error files of debugdir.
#include "errors/errorfile.h"

#include "base/context.h"
#include "base/io.h"
#include "platform/files.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"

// Failures in the same second would share a name: the later ones get a
// number of their own after the time, and no report replaces another.
constexpr int kSameSecondNames = 1000;

// Builds the common stem of the name once, then tries endings until createNewFile succeeds: first
// .htm, then -2.htm up to -1000.htm. The caller owns the returned stream and closes it.
FILE *createErrorFile(RequestContext *ctx, const LocalTime &t) {
  const char *dir = configText(ctx->io->config, CfgDebugDir);
  if (!dir || !*dir) return nullptr;
  char name[1024];
  int stem = snprintf(name, sizeof name, "%s%ctarnixerr%i.%i.%i.%i.%i.%i", dir, '\\',
                      t.year - 1900, t.month, t.day, t.hour, t.minute, t.second);
  // Leaves room for the longest ending. "-1000.htm" takes 10 bytes with its terminator, so a stem
  // of up to 1014 characters fits in the 1024 bytes and no ending is ever cut.
  if (stem < 0 || static_cast<size_t>(stem) + sizeof "-1000.htm" > sizeof name) return nullptr;
  size_t room = sizeof name - static_cast<size_t>(stem);
  for (int k = 1; k <= kSameSecondNames; k++) {
    if (k == 1)
      snprintf(name + stem, room, ".htm");
    else
      snprintf(name + stem, room, "-%i.htm", k);
    bool taken;
    if (FILE *f = createNewFile(name, &taken)) return f;
    // Only a name already in use is worth another number; after a different failure the loop gives
    // up at once.
    if (!taken) return nullptr;
  }
  return nullptr;
}

void writeErrorFileOrigin(RequestContext *ctx, const LocalTime &t, bool runtime) {
  Stream out = ctx->io->out;
  const char *addr = remoteAddress(ctx);
  const char *user = remoteUser(ctx);
  const char *url = scriptName(ctx);
  // The year is counted from 1900 as in the file name, so 2024 prints as 124.
  int y = t.year - 1900;
  if (runtime) {
    print(ctx, out, "on %2i-%2i-%2i at %2i:%2i:%2i", y, t.month, t.day, t.hour, t.minute, t.second);
    if (addr) print(ctx, out, " from %s ", addr);
    if (user && *user) print(ctx, out, " as user %s ", user);
  } else {
    print(ctx, out, "on %i-%i-%i at %i:%i:%i", y, t.month, t.day, t.hour, t.minute, t.second);
    if (addr && *addr) print(ctx, out, "from %s ", addr);
    if (user && *user) print(ctx, out, "as user %s ", user);
  }
  putString(ctx, "<p>\n", out);
  if (url) print(ctx, out, "called url: <a href=\"%s\"> %s </a><p>\n", url, url);
}
