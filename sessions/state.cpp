// The session state: begin, close, the header lock and the fatal exit's release.
#include <cstdint>

#include "base/context.h"
#include "base/memory.h"
#include "platform/descriptors.h"
#include "sessions/session.h"

void beginSessions(RequestContext *ctx) {
  SessionState *s = allocRecord<SessionState>(ctx);
  s->file = -1;
  s->readFile = -1;
  ctx->session = s;
}

void closeSessions(RequestContext *ctx) {
  SessionState *s = ctx->session;
  if (!s) return;
  // What the end of the process would do for a session left open.
  if (s->file >= 0) closeDescriptor(s->file);
  // The values module has released its cells by now; nothing refers to the
  // loaded data any more.
  for (SessionArea *a = s->dataArea; a;) {
    SessionArea *next = a->next;
    freeMemory(ctx, a);
    a = next;
  }
  ctx->sessionStorage = nullptr;
  freeMemory(ctx, s);
  ctx->session = nullptr;
}

void releaseSessionFile(RequestContext *ctx) {
  SessionState *s = ctx->session;
  if (!s) return;
  // A read that a failed check or the budget ended: a persistent process
  // goes on, so its descriptor and lock must not stay with it.
  if (s->readFile >= 0) {
    unlockSessionHeader(ctx, s->readFile);
    closeDescriptor(s->readFile);
    s->readFile = -1;
  }
  if (!s->isOpen) return;
  unlockSessionHeader(ctx, s->file);
  closeDescriptor(s->file);
  s->file = -1;
  s->isOpen = false;
}

void lockSessionHeader(RequestContext *, int file) { lockBytes(file, 0, kHeaderSize); }

void unlockSessionHeader(RequestContext *, int file) { unlockBytes(file, 0, kHeaderSize); }

namespace {

// Whether the storage lies inside one of the loaded areas: one per session
// read in the request.
bool liesInSessionData(RequestContext *ctx, const void *p) {
  auto at = reinterpret_cast<uintptr_t>(p);
  for (const SessionArea *a = ctx->session->dataArea; a; a = a->next) {
    auto begin = reinterpret_cast<uintptr_t>(a + 1);
    if (at >= begin && at - begin < a->size) return true;
  }
  return false;
}

}  // namespace

void keepSessionArea(RequestContext *ctx, SessionArea *area) {
  SessionState *s = ctx->session;
  area->next = s->dataArea;
  s->dataArea = area;
  ctx->sessionStorage = liesInSessionData;
}
