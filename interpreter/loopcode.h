// Loop bodies translated for the rounds after the first few.
#pragma once

#include "base/value.h"

struct RequestContext;
struct WhileNode;

// Runs the rest of the loop `n` whose condition has just been found true:
// the body, then the condition and the body again, exactly as the statement
// loop would run them, with the loop translated into a compact form for the
// Integer assignments and comparisons it contains. *result receives the code
// the last round of the body left (RunContinue when the condition ended the
// loop). Returns false, having run nothing, when the loop does not fit the
// translation.
bool runLoopCode(RequestContext *ctx, WhileNode *n, const Value &hostVariables, int *result);
