// Opening, reading and closing the sources the scanner reads.
#include "frontend/source.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "frontend/scanattr.h"
#include "frontend/scanner.h"
#include "frontend/system.h"

const char kDynamicTextName[] = "** DYNAMIC TEXT **";

void beginInput(RequestContext *ctx) {
  SourceInput *in = allocRecord<SourceInput>(ctx);
  in->mode = FormPending;
  ctx->input = in;
}

void closeInput(RequestContext *ctx) {
  SourceInput *in = ctx->input;
  if (!in) return;
  // File names stay: positions in the tree point at them until the end.
  for (OnceEntry *e = in->onceList, *next; e; e = next) {
    next = e->next;
    freeMemory(ctx, e->name);
    freeMemory(ctx, e);
  }
  freeMemory(ctx, in);
  ctx->input = nullptr;
}

void resetNesting(RequestContext *ctx) {
  SourceInput *in = ctx->input;
  in->level = 0;
  for (int i = 0; i < kMaxNesting; i++) {
    in->fileNames[i] = nullptr;
    in->includeNames[i] = nullptr;
  }
}

int openSource(RequestContext *ctx, const char *name) {
  SourceInput *in = ctx->input;
  in->mode = ReadingFile;
  ctx->formats->errorCode = ScanOk;
  int slot = openFile(ctx, name);
  char *copy = copyString(ctx, name);
  if (slot < 1) return slot;
  setScanFileName(ctx, copy);
  in->level++;
  if (in->level >= kMaxNesting)
    reportError(ctx, "Include files too deeply nested", SevFatal, ctx->scanBuffer->position);
  in->fileNames[in->level] = copy;
  in->includeNames[in->level] = nullptr;
  return slot;
}

void beginDynamicText(RequestContext *ctx, const char *text) {
  SourceInput *in = ctx->input;
  in->text = text;
  in->textLength = strlen(text);
  in->mode = ReadingText;
  // A text nests without the depth test; keep the arrays in bounds all the same.
  if (in->level < kMaxNesting - 1) in->level++;
  in->fileNames[in->level] = kDynamicTextName;
  in->includeNames[in->level] = nullptr;
  setScanFileName(ctx, kDynamicTextName);
}

// CONTENT_LENGTH as far as it is digits, bounded so that the count plus one
// still fits.
static int32_t contentLength(RequestContext *ctx) {
  const char *s = requestVariable(ctx, "CONTENT_LENGTH");
  if (!s) s = "0";
  long long n = 0;
  while (*s >= '0' && *s <= '9') {
    n = n * 10 + (*s++ - '0');
    if (n > INT_MAX - 1) return INT_MAX - 1;
  }
  return static_cast<int32_t>(n);
}

// The form input of the request: the query string of a GET, the body of a
// POST or PUT, or standard input when the run is no form request.
static size_t readFormInput(RequestContext *ctx, int slot, char *buffer, size_t size) {
  SourceInput *in = ctx->input;
  const char *method = requestVariable(ctx, "REQUEST_METHOD");
  if (method && strcmp(method, "GET") == 0) {
    // The whole query string, in as many pieces as the scanner asks for: a
    // long one is not cut.
    const char *query = requestVariable(ctx, "QUERY_STRING");
    in->text = query ? query : "";
    in->textLength = strlen(in->text);
    in->mode = ReadingText;
    return readSource(ctx, slot, buffer, size);
  }
  if (method && (strcmp(method, "POST") == 0 || strcmp(method, "PUT") == 0)) {
    if (in->mode == FormPending) {
      in->formRemaining = contentLength(ctx) + 1;
      in->mode = FormCounted;
    }
    if (in->formRemaining < 1) {
      in->mode = Exhausted;
      return 0;
    }
    size_t ask = size < static_cast<size_t>(in->formRemaining)
                     ? size
                     : static_cast<size_t>(in->formRemaining);
    size_t n = readFile(ctx, slot, buffer, ask);
    in->formRemaining -= static_cast<int32_t>(n);
    if (n == 0) in->mode = Exhausted;
    return n;
  }
  return readFile(ctx, slot, buffer, size);
}

size_t readSource(RequestContext *ctx, int slot, char *buffer, size_t size) {
  SourceInput *in = ctx->input;
  switch (in->mode) {
    case Exhausted:
      return 0;
    case ReadingText:
      if (in->textLength <= size) {
        size_t n = in->textLength;
        memcpy(buffer, in->text, n);
        in->text += n;
        in->textLength = 0;
        in->mode = Exhausted;
        return n;
      }
      memcpy(buffer, in->text, size);
      in->text += size;
      in->textLength -= size;
      return size;
    case ReadingFile:
      return readFile(ctx, slot, buffer, size);
    default:
      return readFormInput(ctx, slot, buffer, size);
  }
}

void closeSource(RequestContext *ctx, int slot) {
  SourceInput *in = ctx->input;
  if (in->mode == Exhausted || slot == 0) return;
  assert(in->level > 0);
  in->level--;
  if (in->level > 0 && in->fileNames[in->level]) setScanFileName(ctx, in->fileNames[in->level]);
  closeFile(ctx, slot);
}

void markIncludedOnce(RequestContext *ctx, const char *name) {
  SourceInput *in = ctx->input;
  OnceEntry *e = allocRecord<OnceEntry>(ctx);
  e->name = copyString(ctx, name);
  e->next = in->onceList;
  in->onceList = e;
}

bool isIncludedOnce(RequestContext *ctx, const char *name) {
  for (OnceEntry *e = ctx->input->onceList; e; e = e->next)
    if (strcmp(e->name, name) == 0) return true;
  return false;
}
