// The output hooks, their redirection to files and text buffers.
#include "base/io.h"

#include <cassert>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "platform/files.h"

namespace {

// The buffer of standard output. It belongs to the process's stream, not to
// a request: every request of a persistent run that writes to standard output
// shares it, and the stream outlives each request's context.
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
void print(RequestContext *ctx, Stream s, const char *format, ...) {
  const IoState *io = ctx->io;
  va_list args;
  va_start(args, format);
  if (io->target == OutputTarget::Text) {
    TextBuffer *b = io->redirectText;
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
    vfprintf(outputStream(io, s), format, args);
  }
  va_end(args);
}

void putChar(RequestContext *ctx, int c, Stream s) {
  const IoState *io = ctx->io;
  if (io->target == OutputTarget::Text) {
    appendChar(io->redirectText, static_cast<char>(c));
    return;
  }
  putc_unlocked(c, outputStream(io, s));
}

void putChars(RequestContext *ctx, const char *text, size_t n, Stream s) {
  const IoState *io = ctx->io;
  if (io->target == OutputTarget::Text) {
    appendChars(io->redirectText, text, n);
    return;
  }
  FILE *f = outputStream(io, s);
  if (putShortInPlace(f, text, n)) return;
  writeToStream(f, text, n);
}

void redirectOutputToFile(RequestContext *ctx, FILE *file) {
  IoState *io = ctx->io;
  io->target = OutputTarget::File;
  io->redirectFile = file;
  io->redirectText = nullptr;
}

void redirectOutputToString(RequestContext *ctx, TextBuffer *buffer) {
  IoState *io = ctx->io;
  io->target = OutputTarget::Text;
  io->redirectText = buffer;
  io->redirectFile = nullptr;
}

void restoreOutput(RequestContext *ctx) {
  IoState *io = ctx->io;
  io->target = OutputTarget::Streams;
  io->redirectFile = nullptr;
  io->redirectText = nullptr;
}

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
