// The I/O state and the output hooks through which all output flows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/shortcopy.h"
#include "platform/files.h"

struct Configuration;

// A stream the hooks can name: page output (io.out) or error output (io.err).
using Stream = FILE *;

struct TextBuffer;

// Where the output hooks send what they are given.
enum class OutputTarget : uint8_t {
  Streams,  // the stream the caller names
  File,     // io.redirectFile, whatever stream the caller names
  Text,     // io.redirectText, whatever stream the caller names
};

struct IoState {
  Stream out;                // page output; standard output
  Stream err;                // error pages and diagnostics; also standard output
  OutputTarget target;       // where the hooks write now
  FILE *redirectFile;        // target File, else null
  TextBuffer *redirectText;  // target Text, else null
  char *includePath;         // resolved include search path, or null
  int32_t memoryLeft;        // remaining memory budget in bytes
  Configuration *config;     // the settings read from tarnix.ini, or null
  char **variables;          // the request's CGI variables ("NAME=value", null
                             // ended) in a persistent run; null: the process's
};

// A cursor and a limit into a caller-owned character array. The cursor stops
// at the limit; later characters overwrite the last position. The character at
// the cursor is always NUL after an append.
struct TextBuffer {
  char *cursor;  // where the next character goes
  char *limit;   // last usable position
  bool cut;      // a character was dropped at the limit: the text is incomplete
};

// Points a text buffer at storage of `size` bytes (size >= 1), empties it and
// clears `cut`.
void initTextBuffer(TextBuffer *b, char *storage, size_t size);
void appendText(TextBuffer *b, const char *s);
void appendChars(TextBuffer *b, const char *s, size_t n);
void appendChar(TextBuffer *b, char c);

// The output hooks. Every part of the system writes through them, naming
// io->out or io->err; while the request's output is redirected the stream is
// ignored. The context must have its I/O state (between beginIo and closeIo).
void print(RequestContext *ctx, Stream s, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void putChar(RequestContext *ctx, int c, Stream s);
// The stream the hooks write for `s`: the redirection's file while output
// goes to one.
inline FILE *outputStream(const IoState *io, Stream s) {
  return io->target == OutputTarget::File ? io->redirectFile : s;
}
// Output written in place: room for at least n bytes at the end of the
// stream's buffer, or null when the output goes to a text buffer or the
// buffer has less room (the caller then writes through putChars). After
// writing, the caller passes the end of what it wrote to finishOutputRoom
// before any other output. Inline, as is currentTextBuffer: every value of
// a table's rows is written through them.
inline char *outputRoom(RequestContext *ctx, Stream s, size_t n) {
  const IoState *io = ctx->io;
  if (io->target == OutputTarget::Text) return nullptr;
  return streamBufferRoom(outputStream(io, s), n);
}
inline void finishOutputRoom(RequestContext *ctx, Stream s, char *end) {
  const IoState *io = ctx->io;
  assert(io->target != OutputTarget::Text);
  streamBufferTaken(outputStream(io, s), end);
}
// Writes a piece of 1 to 16 bytes into the stream's buffer when it has the
// room; false, with nothing written, for any other piece.
inline bool putShortInPlace(FILE *f, const char *text, size_t n) {
  if (n - 1 >= 16) return false;
  char *room = streamBufferRoom(f, n);
  if (!room) return false;
  copyShort(room, text, n);
  streamBufferTaken(f, room + n);
  return true;
}
// Writes n bytes of text (used by the encoders and for page text).
void putChars(RequestContext *ctx, const char *text, size_t n, Stream s);
// Writes a NUL-ended text. Inline, so that the length of a literal is known
// when the program is built.
inline void putString(RequestContext *ctx, const char *text, Stream s) {
  putChars(ctx, text, strlen(text), s);
}

// Sends all hook output to a file, whatever stream the caller names.
void redirectOutputToFile(RequestContext *ctx, FILE *file);
// Sends all hook output into a text buffer, whatever stream the caller names.
void redirectOutputToString(RequestContext *ctx, TextBuffer *buffer);
// The hooks write to the named streams again.
void restoreOutput(RequestContext *ctx);
// The text buffer in force, or null when output is not redirected to one.
inline TextBuffer *currentTextBuffer(RequestContext *ctx) {
  const IoState *io = ctx->io;
  return io->target == OutputTarget::Text ? io->redirectText : nullptr;
}
// Points the hooks back at what currentTextBuffer(ctx) answered before a
// redirection: that text buffer, or the named streams when it was null.
void giveOutputBack(RequestContext *ctx, TextBuffer *outer);

// The request's CGI variable of that name, or null: from io.variables when
// the request brought its own, else from the process environment.
const char *requestVariable(RequestContext *ctx, const char *name);

// Module begin and close operations.
void beginIo(RequestContext *ctx);
void closeIo(RequestContext *ctx);

// Flushes io.out and io.err.
void flushOutput(RequestContext *ctx);
