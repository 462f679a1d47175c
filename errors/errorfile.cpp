#include "errors/errorfile.h"

#include "platform/files.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"
#include "runtime/context.h"
#include "runtime/io.h"

FILE *createErrorFile(RequestContext *ctx, const LocalTime &t) {
  const char *dir = configText(ctx->io->config, CfgDebugDir);
  if (!dir || !*dir) return nullptr;
  char name[1024];
  int n = snprintf(name, sizeof name, "%s%ctarnixerr%i.%i.%i.%i.%i.%i.htm", dir, '\\',
                   t.year - 1900, t.month, t.day, t.hour, t.minute, t.second);
  if (n < 0 || n >= static_cast<int>(sizeof name)) return nullptr;
  return openFileWrite(name);
}

void writeErrorFileOrigin(RequestContext *ctx, const LocalTime &t, bool runtime) {
  Stream out = ctx->io->out;
  const char *addr = remoteAddress(ctx);
  const char *user = remoteUser(ctx);
  const char *url = scriptName(ctx);
  int y = t.year - 1900;
  if (runtime) {
    print(out, "on %2i-%2i-%2i at %2i:%2i:%2i", y, t.month, t.day, t.hour, t.minute, t.second);
    if (addr) print(out, " from %s ", addr);
    if (user && *user) print(out, " as user %s ", user);
  } else {
    print(out, "on %i-%i-%i at %i:%i:%i", y, t.month, t.day, t.hour, t.minute, t.second);
    if (addr && *addr) print(out, "from %s ", addr);
    if (user && *user) print(out, "as user %s ", user);
  }
  putString("<p>\n", out);
  if (url) print(out, "called url: <a href=\"%s\"> %s </a><p>\n", url, url);
}
