// Session file names, and the client address that session files carry.
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "builtins/builtinerror.h"
#include "runtime/cgienv.h"
#include "runtime/config.h"
#include "sessions/session.h"

// With the separator and the NUL, a full name takes at most 252 bytes, which fits the 256 of
// kSessionPathSize.
static constexpr size_t kMaxDirectoryAndName = 250;

void sessionPath(RequestContext *ctx, const char *name, char *path) {
  const char *dir = configText(ctx->io->config, CfgSessionDir);
  if (!dir || !*dir) dir = "/tmp";
  size_t dirLength = strlen(dir);
  size_t nameLength = strlen(name);
  if (dirLength + nameLength > kMaxDirectoryAndName) builtinError(ctx, "Sessionfilename is too long.");
  // One trailing separator is dropped because another is written below: "/tmp/" and "a" give
  // "/tmp\a". An empty directory was replaced above, so the index cannot go below zero.
  if (dir[dirLength - 1] == '\\' || dir[dirLength - 1] == '/') dirLength--;
  // A leading slash is as absolute here as a leading backslash.
  if (name[0] == '\\' || name[0] == '/')
    builtinError(ctx, "Sessionfilename can not be an absolute path.");
  if (strstr(name, "..")) builtinError(ctx, "Sessionfilename may not contain ..");
  assert(dirLength + 1 + nameLength < kSessionPathSize);
  memcpy(path, dir, dirLength);
  path[dirLength] = '\\';
  memcpy(path + dirLength + 1, name, nameLength + 1);
}

const char *sessionClientAddress(RequestContext *ctx) {
  const char *address = remoteAddress(ctx);
  // Null becomes an empty text because the header writer and the header check both take its
  // strlen.
  return address ? address : "";
}
