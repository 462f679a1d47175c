// The output hooks, their redirection to files and text buffers.
#include "base/io.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "platform/files.h"

namespace {

enum class Target { Streams, File, Text };

// Process-wide: the one piece of output state outside the context, so that
// the hooks need no context argument.
struct Hooks {
  Target target = Target::Streams;
  FILE *file = nullptr;        // target File
  TextBuffer *text = nullptr;  // target Text
};
Hooks hooks;

char outBuffer[1 << 16];

}  // namespace

void initTextBuffer(TextBuffer *b, char *storage, size_t size) {
  b->cursor = storage;
  b->limit = storage + size - 1;
  b->cut = false;
  *storage = '\0';
}

void appendChars(TextBuffer *b, const char *s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    *b->cursor = s[i];
    if (b->cursor < b->limit)
      b->cursor++;
    else
      b->cut = true;  // the NUL below takes its place
  }
  *b->cursor = '\0';
}

void appendText(TextBuffer *b, const char *s) { appendChars(b, s, strlen(s)); }

void appendChar(TextBuffer *b, char c) { appendChars(b, &c, 1); }

// Output is written by the request's one thread only (the shell tag's
// watcher writes nothing), so the hooks use the stream calls without the
// lock that each locking call takes and releases.
static FILE *targetOf(Stream s) { return hooks.target == Target::File ? hooks.file : s; }

void print(Stream s, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (hooks.target == Target::Text) {
    TextBuffer *b = hooks.text;
    size_t room = static_cast<size_t>(b->limit - b->cursor);
    char local[512];
    char *tmp = room + 1 <= sizeof local ? local : static_cast<char *>(malloc(room + 1));
    if (!tmp) {
      b->cut = true;
    } else {
      int wanted = vsnprintf(tmp, room + 1, format, args);
      if (wanted < 0 || static_cast<size_t>(wanted) > room) b->cut = true;
      appendText(b, tmp);
      if (tmp != local) free(tmp);
    }
  } else {
    vfprintf(targetOf(s), format, args);
  }
  va_end(args);
}

void putChar(int c, Stream s) {
  if (hooks.target == Target::Text) {
    appendChar(hooks.text, static_cast<char>(c));
    return;
  }
  putc_unlocked(c, targetOf(s));
}

void putChars(const char *text, size_t n, Stream s) {
  if (hooks.target == Target::Text) {
    appendChars(hooks.text, text, n);
    return;
  }
  writeToStream(targetOf(s), text, n);
}

void putString(const char *text, Stream s) { putChars(text, strlen(text), s); }

void redirectOutputToFile(RequestContext *, FILE *file) {
  hooks.target = Target::File;
  hooks.file = file;
  hooks.text = nullptr;
}

void redirectOutputToString(RequestContext *, TextBuffer *buffer) {
  hooks.target = Target::Text;
  hooks.text = buffer;
  hooks.file = nullptr;
}

void restoreOutput(RequestContext *) {
  hooks.target = Target::Streams;
  hooks.file = nullptr;
  hooks.text = nullptr;
}

TextBuffer *currentTextBuffer() { return hooks.target == Target::Text ? hooks.text : nullptr; }

void giveOutputBack(RequestContext *ctx, TextBuffer *outer) {
  if (outer)
    redirectOutputToString(ctx, outer);
  else
    restoreOutput(ctx);
}

const char *requestVariable(RequestContext *ctx, const char *name) {
  char **vars = ctx->io->variables;
  if (!vars) return getenv(name);
  size_t n = strlen(name);
  for (; *vars; vars++)
    if (strncmp(*vars, name, n) == 0 && (*vars)[n] == '=') return *vars + n + 1;
  return nullptr;
}

void beginIo(RequestContext *ctx) {
  // The record itself is not charged: the budget lives inside it.
  IoState *io = static_cast<IoState *>(calloc(1, sizeof(IoState)));
  ctx->io = static_cast<IoState *>(checkAlloc(ctx, io));
  setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  io->out = stdout;
  io->err = stdout;
  io->memoryLeft = 0x7fffffff;
  restoreOutput(ctx);
}

void closeIo(RequestContext *ctx) {
  free(ctx->io);
  ctx->io = nullptr;
}

void flushOutput(RequestContext *ctx) {
  if (!ctx->io) return;
  fflush(ctx->io->out);
  fflush(ctx->io->err);
}
