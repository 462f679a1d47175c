// Replacing in strings: subst (the first occurrence) and substall (every one).
//
// The pattern is searched as a C string, so it counts up to its first NUL;
// an occurrence therefore always lies inside the text's bytes.
#include <cstring>

#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/textops.h"
#include "interpreter/eval.h"

struct Replacement {
  Value text, pattern, replacement;
  int32_t patternLength;  // up to the pattern's first NUL
};

// Evaluates and checks the three arguments, in order.
static void takeArguments(RequestContext *ctx, Node **args, Replacement *r) {
  r->text = eval(ctx, args[0]);
  if (r->text.type != TString) builtinTypeError(ctx, TString, 0);
  r->pattern = eval(ctx, args[1]);
  if (r->pattern.type != TString) builtinTypeError(ctx, TString, 1);
  r->replacement = eval(ctx, args[2]);
  if (r->replacement.type != TString) builtinTypeError(ctx, TString, 2);
  r->patternLength = static_cast<int32_t>(strlen(textOf(r->pattern)));
  if (r->patternLength == 0) builtinError(ctx, "The pattern must not be an empty string");
}

// Whether the occurrences can be overwritten in the text's own storage: a
// temporary text is ours, and the length does not change.
static bool replacesInPlace(const Replacement *r) {
  return (r->text.flags & TEMPORARY) && r->text.str.text &&
         r->replacement.str.length == r->patternLength;
}

// Hands the text on (changed in place or not at all).
static Value *returnText(Value *result, RequestContext *ctx, Replacement *r) {
  dropArgument(ctx, &r->pattern);
  dropArgument(ctx, &r->replacement);
  return giveResult(result, r->text);
}

// The new string of the text with `occurrences` (the first ones, left to
// right) replaced; "String length overflow" when it would be too long.
static Value *replaceInto(Value *result, RequestContext *ctx, Replacement *r,
                          int32_t occurrences) {
  int32_t rlen = r->replacement.str.length;
  int64_t length = replacedLength(r->text.str.length, occurrences, r->patternLength, rlen);
  if (length >= kSubstLimit) builtinError(ctx, "String length overflow");
  char *out = static_cast<char *>(allocMemory(ctx, static_cast<size_t>(length) + 1));
  const char *t = textOf(r->text);
  const char *p = textOf(r->pattern);
  const char *end = t + r->text.str.length;
  char *w = out;
  for (int32_t i = 0; i < occurrences; i++) {
    const char *hit = strstr(t, p);
    memcpy(w, t, static_cast<size_t>(hit - t));
    w += hit - t;
    memcpy(w, textOf(r->replacement), static_cast<size_t>(rlen));
    w += rlen;
    t = hit + r->patternLength;
  }
  memcpy(w, t, static_cast<size_t>(end - t));
  w += end - t;
  *w = '\0';
  Value s = makeStringView(out, static_cast<int32_t>(length), TEMPORARY);
  dropArgument(ctx, &r->text);
  dropArgument(ctx, &r->pattern);
  dropArgument(ctx, &r->replacement);
  return giveResult(result, s);
}

// subst(text, pattern, replacement): the first occurrence replaced; without
// one the text is returned as it came.
Value *builtinSubst(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Replacement r;
  takeArguments(ctx, args, &r);
  char *hit = strstr(const_cast<char *>(textOf(r.text)), textOf(r.pattern));
  if (!hit) return returnText(result, ctx, &r);
  if (replacesInPlace(&r)) {
    memcpy(hit, textOf(r.replacement), static_cast<size_t>(r.patternLength));
    return returnText(result, ctx, &r);
  }
  return replaceInto(result, ctx, &r, 1);
}

// substall(text, pattern, replacement): every occurrence replaced, found left
// to right without overlapping. The length check applies even when nothing
// occurs.
Value *builtinSubstAll(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Replacement r;
  takeArguments(ctx, args, &r);
  if (replacesInPlace(&r)) {
    const char *p = textOf(r.pattern);
    // The next occurrence is found before this one is overwritten, so that a
    // replacement holding a NUL does not hide the rest of the text.
    for (char *hit = strstr(r.text.str.text, p); hit;) {
      char *next = strstr(hit + r.patternLength, p);
      memcpy(hit, textOf(r.replacement), static_cast<size_t>(r.patternLength));
      hit = next;
    }
    return returnText(result, ctx, &r);
  }
  return replaceInto(result, ctx, &r, countOccurrences(textOf(r.text), textOf(r.pattern)));
}
