// Opening, reading and closing files through the table of open files.
#include "frontend/system.h"

#include <cstdlib>

#include "base/context.h"
#include "base/memory.h"
#include "platform/files.h"

int registerFile(RequestContext *ctx, FILE *stream) {
  int slot = streamDescriptor(stream);
  if (slot < 0 || slot >= kFileSlots) return -1;
  ctx->files->stream[slot] = stream;
  ctx->files->interactive[slot] = false;
  return slot;
}

int openFile(RequestContext *ctx, const char *name) {
  FILE *f = openFileRead(name);
  if (!f) return -1;
  int slot = registerFile(ctx, f);
  if (slot < 0) {
    // Beyond the table: more files than the front end ever keeps open.
    fclose(f);
    return -1;
  }
  ctx->files->interactive[slot] = isCharacterDevice(f);
  return slot;
}

size_t readFile(RequestContext *ctx, int slot, char *buffer, size_t size) {
  FILE *f = fileStream(ctx, slot);
  if (!f) return 0;
  if (ctx->files->interactive[slot]) return readLine(f, buffer, size);
  return fread(buffer, 1, size, f);
}

FILE *fileStream(RequestContext *ctx, int slot) {
  if (slot < 0 || slot >= kFileSlots) return nullptr;
  return ctx->files->stream[slot];
}

void closeFile(RequestContext *ctx, int slot) {
  FILE *f = fileStream(ctx, slot);
  if (!f) return;
  if (slot > 2) fclose(f);
  ctx->files->stream[slot] = nullptr;
}

void beginFiles(RequestContext *ctx) {
  FileTable *t = allocRecord<FileTable>(ctx);
  t->stream[0] = stdin;
  t->stream[1] = stdout;
  t->stream[2] = stderr;
  t->interactive[0] = t->interactive[1] = t->interactive[2] = true;
  ctx->files = t;
}

void closeFiles(RequestContext *ctx) {
  FileTable *t = ctx->files;
  if (!t) return;
  // Files a fatal end left open; the standard streams are the caller's.
  for (int slot = 3; slot < kFileSlots; slot++)
    if (t->stream[slot]) fclose(t->stream[slot]);
  freeMemory(ctx, t);
  ctx->files = nullptr;
}
