// Writing links from error pages to positions in the source display.
#include "debugger/sourcelink.h"

#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "runtime/cgienv.h"

// Prints source positions as HTML; writeSourceLink adds an anchor when it can, letting
// writeDisplayHref open the tag and appending line, column and closing quote itself.
bool isDisplayableFile(const char *file) { return file && !strstr(file, "* DYN"); }

void writeDisplayHref(RequestContext *ctx, const char *file) {
  const char *script = scriptName(ctx);
  putString(ctx, "<a href=\"", ctx->io->out);
  if (script) writeHtmlEscaped(ctx, script);
  putString(ctx, "?$debug=pp&$file=", ctx->io->out);
  writeUrlEncoded(ctx, file ? file : "");
}

void writeSourceLink(RequestContext *ctx, Position at) {
  Stream out = ctx->io->out;
  unsigned line = positionLine(at.word);
  unsigned column = positionColumn(at.word);
  // Settled once, so that the opening and closing tags are written or left out together.
  bool linked = isDisplayableFile(at.file) && scriptName(ctx);
  if (linked) {
    writeDisplayHref(ctx, at.file);
    print(ctx, out, "&$line=%u&$column=%u#here\" target=\"source\">", line, column);
  }
  if (at.file) {
    writeHtmlEscaped(ctx, at.file);
    putChar(ctx, ':', out);
  }
  if (line != 0 || column != 0) print(ctx, out, "%u,%u", line, column);
  if (linked) putString(ctx, "</a>", out);
}
