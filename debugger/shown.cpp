// The set of tuple bodies already shown, so that each is shown once.
#include "debugger/shown.h"

#include <cassert>
#include <cstdint>

#include "base/context.h"
#include "base/memory.h"

// Registration leaves the bodies alone: a run that ends inside a dump (say
// on the memory limit) still releases every tuple normally.

// Spreads body addresses over the slots.
static uint32_t slotHash(const TupleData *body) {
  uintptr_t a = reinterpret_cast<uintptr_t>(body);
  return static_cast<uint32_t>((a >> 4) ^ (a >> 20)) * 2654435761u;
}

// The slot of the body, or the empty slot where it would go.
static AnchorSlot *probe(DebugState *d, const TupleData *body) {
  assert(d->slotCount > 0);
  uint32_t mask = static_cast<uint32_t>(d->slotCount) - 1;
  for (uint32_t i = slotHash(body) & mask;; i = (i + 1) & mask)
    if (d->slots[i].body == body || !d->slots[i].body) return &d->slots[i];
}

// Doubles the slot table (64 slots at first), moving every entry.
static void growSlots(RequestContext *ctx, DebugState *d) {
  AnchorSlot *old = d->slots;
  int32_t oldCount = d->slotCount;
  d->slotCount = oldCount ? oldCount * 2 : 64;
  d->slots = static_cast<AnchorSlot *>(
      allocZeroed(ctx, sizeof(AnchorSlot) * static_cast<size_t>(d->slotCount)));
  for (int32_t i = 0; i < oldCount; i++)
    if (old[i].body) *probe(d, old[i].body) = old[i];
  freeMemory(ctx, old);
}

// The body's slot, made (with the next anchor number) when it has none.
static AnchorSlot *slotOf(RequestContext *ctx, const TupleData *body) {
  DebugState *d = debugState(ctx);
  if (d->slotCount == 0 || (d->slotsUsed + 1) * 2 > d->slotCount) growSlots(ctx, d);
  AnchorSlot *s = probe(d, body);
  if (!s->body) {
    s->body = body;
    s->anchor = ++d->lastAnchor;
    s->shown = nullptr;
    d->slotsUsed++;
  }
  return s;
}

int anchorOf(RequestContext *ctx, const TupleData *body) { return slotOf(ctx, body)->anchor; }

ShownTuple *findShown(RequestContext *ctx, const TupleData *body) {
  DebugState *d = debugState(ctx);
  if (d->slotCount == 0) return nullptr;
  AnchorSlot *s = probe(d, body);
  return s->body ? s->shown : nullptr;
}

ShownTuple *registerShown(RequestContext *ctx, TupleData *body, bool deferred) {
  DebugState *d = debugState(ctx);
  AnchorSlot *slot = slotOf(ctx, body);
  assert(!slot->shown);
  ShownTuple *s = allocRecord<ShownTuple>(ctx);
  s->body = body;
  s->deferred = deferred;
  s->path = d->path;
  if (d->shownTail)
    d->shownTail->next = s;
  else
    d->shownHead = s;
  d->shownTail = s;
  slot->shown = s;
  return s;
}

void unregisterAll(RequestContext *ctx) {
  DebugState *d = debugState(ctx);
  for (ShownTuple *s = d->shownHead, *next; s; s = next) {
    next = s->next;
    probe(d, s->body)->shown = nullptr;
    freeMemory(ctx, s);
  }
  d->shownHead = d->shownTail = nullptr;
}
