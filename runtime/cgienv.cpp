// The client address, the host name and the resolved include path.
#include "runtime/cgienv.h"

#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "frontend/searchpath.h"
#include "platform/host.h"

const char *scriptName(RequestContext *ctx) { return requestVariable(ctx, "SCRIPT_NAME"); }

const char *remoteAddress(RequestContext *ctx) {
  if (const char *a = requestVariable(ctx, "REMOTE_ADDR")) return a;
  if (requestVariable(ctx, "REQUEST_METHOD")) return nullptr;
  return "static";
}

const char *remoteUser(RequestContext *ctx) { return requestVariable(ctx, "REMOTE_USER"); }

const char *redirectedPage(RequestContext *ctx) {
  if (!requestVariable(ctx, "REDIRECT_STATUS")) return nullptr;
  const char *page = requestVariable(ctx, "PATH_TRANSLATED");
  return page && endsInPageExtension(page) ? page : nullptr;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The next character of a query word at *p (a %XX escape decoded; a "%"
// without two hex digits stays itself), advancing *p.
char nextDecoded(const char **p) {
  const char *q = *p;
  if (q[0] == '%' && hexDigit(q[1]) >= 0 && hexDigit(q[2]) >= 0) {
    *p = q + 3;
    return static_cast<char>(hexDigit(q[1]) * 16 + hexDigit(q[2]));
  }
  *p = q + 1;
  return q[0];
}

// The argument is the query word [p, end) as the server passes it: decoded,
// with a "\" perhaps put before a character that is not a letter or digit. A
// decoded NUL ends the argument, as it ends the C string the server passes.
bool sameWord(const char *arg, const char *p, const char *end) {
  while (p < end) {
    char c = nextDecoded(&p);
    if (c == '\0') return *arg == '\0';
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (arg[0] == '\\' && arg[1] == c && !plain) arg++;
    if (*arg != c) return false;
    arg++;
  }
  return *arg == '\0';
}

}  // namespace

bool wordsFromQuery(RequestContext *ctx, int argc, char **argv) {
  const char *query = requestVariable(ctx, "QUERY_STRING");
  if (argc < 2 || !requestVariable(ctx, "REQUEST_METHOD") || !query || !*query || strchr(query, '=')) return false;
  // A server may pass fewer words than the query holds (it caps their
  // number), never more: every argument must be the next word.
  const char *p = query;
  for (int i = 1; i < argc; i++) {
    if (!p) return false;
    const char *plus = strchr(p, '+');
    const char *end = plus ? plus : p + strlen(p);
    if (!sameWord(argv[i], p, end)) return false;
    p = plus ? plus + 1 : nullptr;
  }
  return true;
}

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
