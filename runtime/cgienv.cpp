#include "runtime/cgienv.h"

#include <cstdlib>
#include <cstring>

#include "frontend/searchpath.h"
#include "platform/host.h"
#include "runtime/context.h"
#include "runtime/memory.h"

const char *scriptName(RequestContext *) { return getenv("SCRIPT_NAME"); }

const char *remoteAddress(RequestContext *) {
  if (const char *a = getenv("REMOTE_ADDR")) return a;
  if (getenv("REQUEST_METHOD")) return nullptr;
  return "static";
}

const char *remoteUser(RequestContext *) { return getenv("REMOTE_USER"); }

bool hostName(RequestContext *, char *buffer, size_t size) {
  return platformHostName(buffer, size);
}

char *resolveIncludePath(RequestContext *ctx, const char *path, const char *configFile) {
  if (!configFile || !path) return path ? copyString(ctx, path) : nullptr;
  if (!*path) return copyString(ctx, "");
  char dir[1024];
  directoryOf(configFile, dir, sizeof dir);
  size_t dirLen = strlen(dir);
  // Worst case: every element gets the directory in front.
  size_t elements = 1;
  for (const char *p = path; *p; p++) elements += *p == ';';
  size_t cap = strlen(path) + elements * dirLen + 1;
  char *out = static_cast<char *>(allocMemory(ctx, cap));
  char *w = out;
  const char *p = path;
  while (*p) {
    if (*p == ';') {
      *w++ = *p++;
      continue;
    }
    const char *end = strchr(p, ';');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    if (!isAbsolute(p)) {
      memcpy(w, dir, dirLen);
      w += dirLen;
    }
    memcpy(w, p, len);
    w += len;
    p += len;
  }
  *w = '\0';
  return out;
}
