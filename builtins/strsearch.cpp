// Searching in strings: contains, containscase, index, indexcase.
#include <cstring>

#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/textops.h"
#include "interpreter/eval.h"

// contains and containscase share their checks: a Null text is simply not
// searched, so the pattern is not even evaluated.
static Value *containsWith(Value *result, RequestContext *ctx, Node **args, bool folded) {
  Value text = eval(ctx, args[0]);
  if (text.type == TNull) return giveResult(result, kFalseValue);
  if (text.type != TString) builtinError(ctx, "First  argument of contains must be a string");
  Value pattern = eval(ctx, args[1]);
  if (pattern.type != TString) builtinError(ctx, "Second argument of contains must be a string");
  bool found = folded ? findFolded(textOf(text), text.str.length, textOf(pattern),
                                   pattern.str.length, 0) >= 0
                      : strstr(textOf(text), textOf(pattern)) != nullptr;
  dropArgument(ctx, &text);
  dropArgument(ctx, &pattern);
  return giveResult(result, makeBoolean(found));
}

// contains(text, pattern): whether the pattern occurs, letter case counting.
Value *builtinContains(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return containsWith(result, ctx, args, false);
}

// containscase(text, pattern): whether the pattern occurs, letter case aside.
Value *builtinContainsCase(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return containsWith(result, ctx, args, true);
}

// The start argument of index and indexcase: 0 when absent. A negative start
// searches from the beginning, so the search never leaves the text.
static int32_t searchStart(RequestContext *ctx, int32_t count, Node **args) {
  if (count < 3) return 0;
  Value start = eval(ctx, args[2]);
  if (start.type != TInteger) builtinTypeError(ctx, TInteger, 2);
  return start.integer < 0 ? 0 : start.integer;
}

// index(text, pattern [, start]): the position of the first occurrence at or
// after start, letter case counting; Null when there is none.
Value *builtinIndex(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type == TNull) return giveResult(result, kNullValue);
  if (text.type != TString) builtinError(ctx, "First  argument of index must be a string");
  Value pattern = eval(ctx, args[1]);
  if (pattern.type != TString) builtinError(ctx, "Second argument of index must be a string");
  int32_t start = searchStart(ctx, count, args);
  Value found = kNullValue;
  if (start < text.str.length) {
    const char *t = textOf(text);
    const char *hit = strstr(t + start, textOf(pattern));
    if (hit) found = makeInteger(static_cast<int32_t>(hit - t));
  }
  dropArgument(ctx, &text);
  dropArgument(ctx, &pattern);
  return giveResult(result, found);
}

// indexcase(text, pattern [, start]): as index, letter case aside.
Value *builtinIndexCase(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type == TNull) return giveResult(result, kNullValue);
  if (text.type != TString) builtinTypeError(ctx, TString, 0);
  Value pattern = eval(ctx, args[1]);
  if (pattern.type != TString) builtinTypeError(ctx, TString, 1);
  int32_t start = searchStart(ctx, count, args);
  Value found = kNullValue;
  if (start < text.str.length) {
    int32_t at = findFolded(textOf(text), text.str.length, textOf(pattern), pattern.str.length,
                            start);
    if (at >= 0) found = makeInteger(at);
  }
  dropArgument(ctx, &text);
  dropArgument(ctx, &pattern);
  return giveResult(result, found);
}
