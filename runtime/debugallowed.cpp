// Matching the client address and user against debugip and debuguser.
#include "runtime/debugallowed.h"

#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "platform/host.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"

bool listContains(const char *list, const char *x) {
  if (!list || !x) return false;
  size_t n = strlen(x);
  const char *p = list;
  while (*p) {
    while (*p == ';') p++;
    const char *end = strchr(p, ';');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    if (len > 0 && len == n && memcmp(p, x, n) == 0) return true;
    p += len;
  }
  return false;
}

static bool userAllowed(const char *user, const char *debugUser) {
  return user && debugUser && listContains(debugUser, user);
}

// The address equals one of the IPv4 addresses of this host's own name.
static bool isOwnAddress(RequestContext *ctx, const char *addr) {
  char name[256];
  if (!hostName(ctx, name, sizeof name)) return false;
  // Only the first 16 addresses of the host are compared.
  uint32_t addrs[16];
  int n = hostAddresses(name, addrs, 16);
  for (int i = 0; i < n; i++) {
    char text[20];
    uint32_t a = addrs[i];
    snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u,
             (a >> 8) & 255u, a & 255u);
    if (strcmp(text, addr) == 0) return true;
  }
  return false;
}

bool isDebugAllowed(RequestContext *ctx) {
  const Configuration *cfg = ctx->io->config;
  const char *debugIp = cfg ? configText(cfg, CfgDebugIp) : nullptr;
  const char *debugUser = cfg ? configText(cfg, CfgDebugUser) : nullptr;
  const char *addr = remoteAddress(ctx);
  const char *user = remoteUser(ctx);
  // Without an address no debugip entry can match, not even "*insecure*", so the user alone
  // decides.
  if (!addr) return userAllowed(user, debugUser);
  if (debugIp) {
    if (listContains(debugIp, addr)) return true;
    if (listContains(debugIp, "*insecure*")) return true;
    if (listContains(debugIp, "localhost")) {
      if (strcmp(addr, "127.0.0.1") == 0) return true;
      if (isOwnAddress(ctx, addr)) return true;
    }
  }
  // This address passes whatever debugip holds, even when it is not set.
  if (strcmp(addr, "static") == 0) return true;
  return userAllowed(user, debugUser);
}
