// The table of open files, indexed by descriptor number.
#pragma once

#include <cstddef>
#include <cstdio>

struct RequestContext;

constexpr int kFileSlots = 64;

struct FileTable {
  bool interactive[kFileSlots];  // the stream is a character device: read by lines
  FILE *stream[kFileSlots];      // the open stream, or null
};

// Enters the stream under its descriptor number; -1 when it has no slot.
int registerFile(RequestContext *ctx, FILE *stream);
// Opens the file for reading and registers it; -1 when it cannot be opened.
int openFile(RequestContext *ctx, const char *name);
// Interactive slots read one line; others up to size bytes. 0 at the end.
size_t readFile(RequestContext *ctx, int slot, char *buffer, size_t size);
FILE *fileStream(RequestContext *ctx, int slot);
void closeFile(RequestContext *ctx, int slot);

void beginFiles(RequestContext *ctx);
// Closes every stream still registered (the standard ones excepted) and
// releases the table.
void closeFiles(RequestContext *ctx);
