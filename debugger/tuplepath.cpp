// The path of names and numbers that leads to the tuple being shown.
#include "debugger/tuplepath.h"

#include <cassert>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"

// Keeps one path in the debugger state as a stack of 32-bit elements, where value ranges tell
// names, positions and levels apart; setPath starts it, enterPath and leavePath push and pop, and
// writePath prints it.
void setPath(RequestContext *ctx, uint32_t element) {
  TuplePath *p = &debugState(ctx)->path;
  p->length = 1;
  p->dropped = 0;
  p->element[0] = element;
}

void enterPath(RequestContext *ctx, Identifier name, int32_t position) {
  TuplePath *p = &debugState(ctx)->path;
  assert(position >= 0);
  // Deferred tuples nest without bound; their paths keep the first elements.
  if (p->length == kPathLimit) {
    // Only counted, so that the matching leavePath undoes this enter without popping a stored
    // element.
    p->dropped++;
    return;
  }
  p->element[p->length++] = name ? name : kPathPosition + static_cast<uint32_t>(position);
}

void leavePath(RequestContext *ctx) {
  TuplePath *p = &debugState(ctx)->path;
  if (p->dropped > 0) {
    p->dropped--;
    return;
  }
  assert(p->length > 0);
  p->length--;
}

void writePath(RequestContext *ctx, const TuplePath *path) {
  Stream out = ctx->io->out;
  for (int i = 0; i < path->length; i++) {
    uint32_t e = path->element[i];
    // Levels are tested first because their range lies above the positions, which the next test
    // would otherwise claim.
    if (e >= kPathLevel) {
      print(ctx, out, i > 0 ? ".lv[%u]" : "lv[%u]", e - kPathLevel);
      continue;
    }
    if (e >= kPathPosition) {
      print(ctx, out, "[%u]", e - kPathPosition);
      continue;
    }
    if (i > 0) putChar(ctx, '.', out);
    writeHtmlEscaped(ctx, identifierText(ctx, e));
  }
  if (path->dropped > 0) putString(ctx, "...", out);
}
