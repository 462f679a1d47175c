// Appending to a local's text in place: <let s = s + a + b ...>.
#include "interpreter/append.h"

#include <cassert>
#include <cstring>

#include "base/hooks.h"
#include "base/memory.h"
#include "base/numbertext.h"
#include "interpreter/operators.h"

bool openAppend(RequestContext *ctx, const Value *cell, Value *acc) {
  if (cell->type != TString || cell->str.length > kMaxConcatLength) return false;
  if (cell->str.text && isSessionStorage(ctx, cell->str.text)) return false;
  *acc = makeStringView(nullptr, 0, kPendingAppend);
  return true;
}

namespace {

// The local's text followed by the waiting bytes, as a temporary String:
// what the concatenations so far would have made.
Value pendingText(RequestContext *ctx, const Value *cell, int32_t waiting) {
  int32_t length = cell->str.length;
  char *text = static_cast<char *>(allocMemory(ctx, static_cast<size_t>(length + waiting) + 1));
  if (length) memcpy(text, cell->str.text, static_cast<size_t>(length));
  if (waiting) memcpy(text + length, cell->str.text + length + 1, static_cast<size_t>(waiting));
  text[length + waiting] = '\0';
  return makeStringView(text, length + waiting, TEMPORARY);
}

// Adds n bytes to the waiting ones, growing the local's block to hold
// them. The bytes may lie in that block (a piece that is the local
// itself): they are found again where the block has moved to.
void addBytes(RequestContext *ctx, Value *cell, Value *acc, const char *bytes, int32_t n) {
  char *old = cell->str.text;
  size_t length = static_cast<size_t>(cell->str.length), waiting = static_cast<size_t>(acc->str.length);
  bool inside = old && bytes >= old && bytes <= old + length;
  size_t offset = inside ? static_cast<size_t>(bytes - old) : 0;
  char *text = static_cast<char *>(reallocMemory(ctx, old, length + 1 + waiting + static_cast<size_t>(n)));
  if (!old) text[0] = '\0';
  if (inside) bytes = text + offset;
  memcpy(text + length + 1 + waiting, bytes, static_cast<size_t>(n));
  cell->str.text = text;
  acc->str.length += n;
}

}  // namespace

void appendPiece(RequestContext *ctx, const ExprNode *plus, Value *cell, Value *acc, Value piece) {
  if (!(acc->flags & kPendingAppend)) {
    *acc = applyBinary(ctx, plus, *acc, piece);
    return;
  }
  char number[kRealTextSize];
  const char *bytes;
  int64_t n;
  switch (piece.type) {
    case TString:
      bytes = piece.str.text;
      n = piece.str.length;
      break;
    case TInteger:
    case TReal:
      n = numberText(number, piece);
      bytes = number;
      break;
    default:
      *acc = applyBinary(ctx, plus, pendingText(ctx, cell, acc->str.length), piece);
      return;
  }
  // Cut at the concatenation limit, as concatenate cuts.
  int64_t have = int64_t{cell->str.length} + acc->str.length;
  if (have + n > kMaxConcatLength) n = kMaxConcatLength - have;
  if (n > 0) addBytes(ctx, cell, acc, bytes, static_cast<int32_t>(n));
  releaseTemporary(ctx, piece);
}

void closeAppend(RequestContext *ctx, Value *cell, const Value *acc) {
  assert(acc->flags & kPendingAppend);
  // A concatenation's result always has storage.
  if (!cell->str.text) {
    cell->str.text = static_cast<char *>(allocMemory(ctx, 1));
    cell->str.text[0] = '\0';
  }
  char *text = cell->str.text;
  size_t length = static_cast<size_t>(cell->str.length), waiting = static_cast<size_t>(acc->str.length);
  memmove(text + length, text + length + 1, waiting);
  text[length + waiting] = '\0';
  cell->str.length = static_cast<int32_t>(length + waiting);
}
