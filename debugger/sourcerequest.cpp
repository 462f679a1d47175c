// Answering $debug=pp: checking the request and showing the file asked for.
#include "debugger/sourcerequest.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/value.h"
#include "debugger/debugstate.h"
#include "debugger/messageorder.h"
#include "debugger/showable.h"
#include "debugger/sourcecopy.h"
#include "debugger/sourcefile.h"
#include "errors/fatal.h"
#include "errors/messages.h"
#include "frontend/searchpath.h"
#include "frontend/source.h"
#include "runtime/debugallowed.h"

namespace {

// A debugger parameter of the request. Form names are not decoded, so a
// browser that encodes the "$" sends "%24" in its place.
const Value *parameter(RequestContext *ctx, const char *name) {
  assert(name[0] == '$');
  Value ff = ctx->values->ff;
  if (const Value *v = lookupField(ff, internName(ctx, name))) return v;
  char encoded[32] = "%24";
  strncat(encoded, name + 1, sizeof encoded - 4);
  return lookupField(ff, internName(ctx, encoded));
}

// The String parameter's text, or null when it is absent or not a String.
const char *textParameter(RequestContext *ctx, const char *name) {
  const Value *v = parameter(ctx, name);
  if (!v || v->type != TString) return nullptr;
  return v->str.text ? v->str.text : "";
}

// A decimal parameter; 0 when absent or not a number of a line's range.
unsigned numberParameter(RequestContext *ctx, const char *name) {
  const char *text = textParameter(ctx, name);
  if (!text) return 0;
  char *end;
  long n = strtol(text, &end, 10);
  return n > 0 && n <= 65535 ? static_cast<unsigned>(n) : 0;
}

// Parses the file named by $file when it is none of the page's own files.
// False when it may not be shown or is not found; the tree (null for an
// empty file) and the display file otherwise.
bool parseOtherFile(RequestContext *ctx, const char *name, const char *pageName, Node **tree) {
  const char *path = ctx->io->includePath ? ctx->io->includePath : "";
  char found[1024];
  if (searchFile(path, name, found, sizeof found) != SearchFound) return false;
  if (!isShowableFile(ctx, found, pageName)) return false;
  ctx->errors->marking = true;
  *tree = parseFile(ctx, found, "", true);
  // The syntax-error page has been written instead.
  if (!*tree && !ctx->errors->ok) fatalExit(ctx, "Syntax Errors");
  // Shown under the name the positions carry.
  debugState(ctx)->displayFile = copyString(ctx, found);
  return true;
}

}  // namespace

bool showSourceRequest(RequestContext *ctx, const char *pageName) {
  if (!isDebugAllowed(ctx)) return false;
  const Value *debug = parameter(ctx, "$debug");
  if (!debug || debug->type != TString || debug->str.length != 2 || !debug->str.text ||
      memcmp(debug->str.text, "pp", 2) != 0)
    return false;

  ErrorState *e = ctx->errors;
  DebugState *d = debugState(ctx);
  e->marking = true;
  Node *tree = parseFile(ctx, pageName, "", true);
  if (!tree && !e->ok) fatalExit(ctx, "Syntax Errors");
  // A page that is not there is reported as for any other request; an empty
  // one is shown empty.
  char found[1024];
  if (!tree && searchFile("", pageName, found, sizeof found) != SearchFound) return false;
  d->displayFile = pageName;
  const char *file = textParameter(ctx, "$file");
  if (file && strcmp(file, pageName) != 0) {
    d->displayFile = file;
    if (!listNamesFile(ctx, file)) {
      freeMessages(ctx, takeMessages(ctx));
      d->displayFile = nullptr;
      if (!parseOtherFile(ctx, file, pageName, &tree)) return true;
    }
  }
  // Any message would have ended the run with the syntax-error page.
  assert(e->ok);
  d->hereLine = numberParameter(ctx, "$line");
  d->hereColumn = d->hereLine ? numberParameter(ctx, "$column") : 0;
  d->current = entryForDisplay(ctx, e->head);
  d->pendingCount = 0;
  Stream out = ctx->io->out;
  putString(ctx, "<html><title>tarnix - Source ", out);
  writeHtmlEscaped(ctx, pageName);
  putString(ctx, " </title>\n", out);
  putString(ctx, "<body bgcolor=#ffffff>\n", out);
  putString(ctx, "<h1> t<i>arn</i>ix Source Display</h1>\n", out);
  showSourceFile(ctx, tree, d->displayFile);
  return true;
}
