// Appending to a local's text in place: <let s = s + a + b ...>.
#pragma once

#include "base/value.h"

struct ExprNode;
struct RequestContext;

// The pieces of an append wait in the local's own block after its
// terminating NUL, so that the local keeps its old value until the last
// piece is in (an error in a later piece leaves it as it was). While they
// wait, the accumulator on the runner's stack is a String with this flag,
// its length the number of waiting bytes and no text of its own.
constexpr uint16_t kPendingAppend = 0x8000;

// Starts an append to the local's cell: true, with *acc the empty
// accumulator, when the cell holds a String whose block it owns (not the
// session data) within the concatenation limit; false for the ordinary
// concatenation.
bool openAppend(RequestContext *ctx, const Value *cell, Value *acc);

// acc + piece for the operator node: Strings, Integers and Reals are added
// as text to the waiting bytes; any other piece first turns the
// accumulator into an ordinary temporary String, after which the
// operator's general rules apply. Releases a temporary piece.
void appendPiece(RequestContext *ctx, const ExprNode *plus, Value *cell, Value *acc, Value piece);

// Ends an append: the waiting bytes become the end of the local's text.
// Only for an accumulator still waiting.
void closeAppend(RequestContext *ctx, Value *cell, const Value *acc);
