// The state of the debug dump, the tuple view and the source display. It
// hangs off the error state and is made on first use: most requests never
// show a tuple or a source file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/idents.h"

struct RequestContext;
struct ErrorMessage;
struct TupleData;

// Elements of an access path: a field name (an identifier); for an unnamed
// field, kPathPosition plus its 0-based position; for the locals of a call
// level, kPathLevel plus the level (written "lv[2]"). The two high bits tell
// the classes apart, so no identifier or position is mistaken for another.
constexpr uint32_t kPathPosition = uint32_t{1} << 30;
constexpr uint32_t kPathLevel = uint32_t{2} << 30;
constexpr int kPathLimit = 20;

// The access path of the tuple being shown. Elements beyond the limit are
// only counted, so that leaving them restores the path exactly.
struct TuplePath {
  int32_t length;   // elements held, at most kPathLimit
  int32_t dropped;  // elements entered beyond the limit
  uint32_t element[kPathLimit];
};

// One tuple body shown (or deferred) by the dump or view in progress.
struct ShownTuple {
  ShownTuple *next;  // in registration order
  TupleData *body;
  bool deferred;     // to be shown in a section of its own at the end
  TuplePath path;    // where the body was first met
};

// Anchor numbers stay fixed for a body over the whole request, so that the
// same body has the same anchor in every view of one page.
struct AnchorSlot {
  const TupleData *body;  // null for an empty slot
  int32_t anchor;
  ShownTuple *shown;      // registration in the current dump or view, or null
};

constexpr int kMaxPendingMessages = 10;

struct DebugState {
  // Tuple view and dump.
  TuplePath path;
  ShownTuple *shownHead, *shownTail;
  AnchorSlot *slots;   // open addressing by body address
  int32_t slotCount;   // a power of two, or 0
  int32_t slotsUsed;
  int32_t lastAnchor;

  // Source display.
  bool markDebug;           // $ppdebug: every entry shows its place and kind
  const char *displayFile;  // compared byte for byte with positions' files
  FILE *stream;             // the file being copied
  unsigned line, column;    // position of the next character to copy
  int colour;               // colour in force (0 none)
  int returnColour;         // colour after a comment, message or inserted token
  ErrorMessage *current;    // next list entry to act on
  ErrorMessage *pending[kMaxPendingMessages];  // messages to print after the line
  int pendingCount;
  int messageCount;         // message anchors written so far
  unsigned hereLine, hereColumn;  // where the arrow goes (line 0: nowhere)
};

// The request's debugger state, made when first asked for.
DebugState *debugState(RequestContext *ctx);

// Frees the state; called when the error state is released.
void releaseDebugState(RequestContext *ctx);
