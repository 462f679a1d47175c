// Page text in the error messages of the shell and mail tags.
#include "actions/reflected.h"

#include <cstring>

#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"

// Room for every byte becoming an entity: none is longer ("&szlig;", "&#255;").
static constexpr size_t kLongestEntity = 8;

char *escapedForPage(RequestContext *ctx, const char *text) {
  size_t size = strlen(text) * kLongestEntity + 1;
  char *copy = static_cast<char *>(allocMemory(ctx, size));
  TextBuffer buffer;
  initTextBuffer(&buffer, copy, size);
  TextBuffer *outer = currentTextBuffer(ctx);
  redirectOutputToString(ctx, &buffer);
  writeHtmlEscaped(ctx, text);
  giveOutputBack(ctx, outer);
  return copy;
}
