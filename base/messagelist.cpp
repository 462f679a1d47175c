// Recording messages in the request's message list.
#include "base/messagelist.h"

#include <cassert>
#include <cstdlib>

#include "base/context.h"
#include "base/hooks.h"
#include "base/memory.h"

// Keeps a request's messages in a singly linked list hung on ctx->errors, which beginErrors must
// create before anything is recorded and closeErrors finally frees.
void beginErrors(RequestContext *ctx) {
  ErrorState *e = allocRecord<ErrorState>(ctx);
  e->ok = true;
  ctx->errors = e;
}

void closeErrors(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  if (!e) return;
  assert(!e->debug);
  // Reads the list through ctx->errors, so it must run before the state is freed.
  clearMessages(ctx);
  freeMemory(ctx, e);
  ctx->errors = nullptr;
}

ErrorMessage *recordMessage(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  ErrorMessage *m = allocRecord<ErrorMessage>(ctx);
  if (e->tail)
    e->tail->next = m;
  else
    e->head = m;
  e->tail = m;
  return m;
}

void clearMessages(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  for (ErrorMessage *m = e->head, *next; m; m = next) {
    next = m->next;
    freeMemory(ctx, m->info);
    freeMemory(ctx, m);
  }
  // Resetting tail as well keeps the next recordMessage from linking onto a freed message.
  e->head = e->tail = nullptr;
}

void reportError(RequestContext *ctx, const char *text, int severity, Position at) {
  if (severity == SevFatal) runtimeErrorPage(ctx, text, severity, at, "");
  ErrorMessage *m = recordMessage(ctx);
  m->kind = MsgText;
  m->severity = static_cast<uint16_t>(severity);
  m->position = at.word;
  m->file = at.file;
  // Only the pointer is kept, so the text must outlive the list.
  m->text = text;
  ctx->errors->ok = false;
}
