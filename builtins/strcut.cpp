// Cutting strings: left, right, substring and the three trims.
#include <cstring>

#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/textops.h"
#include "interpreter/eval.h"

// n cut to 0..length.
static int32_t clampLength(int32_t n, int32_t length) {
  return n < 0 ? 0 : (n > length ? length : n);
}

// left(text, n or separator): the first n bytes, or the bytes before the
// first occurrence of the separator (the whole text without one).
Value *builtinLeft(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinTypeError(ctx, TString, 0);
  Value cut = eval(ctx, args[1]);
  const char *t = textOf(text);
  int32_t n = 0;
  if (cut.type == TInteger) {
    n = clampLength(cut.integer, text.str.length);
  } else if (cut.type == TString) {
    const char *hit = strstr(t, textOf(cut));
    n = hit ? static_cast<int32_t>(hit - t) : text.str.length;
  } else {
    builtinTypeError(ctx, TInteger, 1);
  }
  Value r = makeString(ctx, t, n);
  dropArgument(ctx, &text);
  dropArgument(ctx, &cut);
  return giveResult(result, r);
}

// right(text, n or separator): the last n bytes, or the bytes after the last
// occurrence of the separator (the whole text without one).
Value *builtinRight(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinTypeError(ctx, TString, 0);
  Value cut = eval(ctx, args[1]);
  const char *t = textOf(text);
  int32_t from = 0;
  if (cut.type == TInteger) {
    from = text.str.length - clampLength(cut.integer, text.str.length);
  } else if (cut.type == TString) {
    int32_t at = findLast(t, text.str.length, textOf(cut), cut.str.length);
    from = at < 0 ? 0 : at + cut.str.length;
  } else {
    builtinTypeError(ctx, TInteger, 1);
  }
  Value r = makeString(ctx, t + from, text.str.length - from);
  dropArgument(ctx, &text);
  dropArgument(ctx, &cut);
  return giveResult(result, r);
}

// substring(text, from, to): the bytes from `from` up to, not including,
// `to`, the two swapped when to < from and clamped to the text. The positions
// are evaluated before the text.
Value *builtinSubstring(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value from = eval(ctx, args[1]);
  if (from.type != TInteger) builtinError(ctx, "Second argument of substring must be an integer");
  Value to = eval(ctx, args[2]);
  if (to.type != TInteger) builtinError(ctx, "Third argument of substring must be an integer");
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinError(ctx, "First argument of substring must be a string");
  int32_t a = from.integer, b = to.integer;
  if (b < a) {
    int32_t swap = a;
    a = b;
    b = swap;
  }
  a = clampLength(a, text.str.length);
  b = clampLength(b, text.str.length);
  Value r = makeString(ctx, textOf(text) + a, b - a);
  dropArgument(ctx, &text);
  return giveResult(result, r);
}

// The trims work on the text up to its first NUL; only blanks and tabs go.
static Value *trimWith(Value *result, RequestContext *ctx, Node **args, bool leading,
                       bool trailing, const char *message) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinError(ctx, message);
  const char *begin = textOf(text);
  const char *end = begin + strlen(begin);
  if (leading)
    while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
  if (trailing)
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) end--;
  Value r = makeString(ctx, begin, static_cast<int32_t>(end - begin));
  dropArgument(ctx, &text);
  return giveResult(result, r);
}

// trim(text): without leading and trailing blanks and tabs.
Value *builtinTrim(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return trimWith(result, ctx, args, true, true, "Argument of trim must be a string");
}

// trimleft(text): without leading blanks and tabs.
Value *builtinTrimLeft(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return trimWith(result, ctx, args, true, false, "Argument of trimleft must be a string");
}

// trimright(text): without trailing blanks and tabs.
Value *builtinTrimRight(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return trimWith(result, ctx, args, false, true, "Argument of trimright must be a string");
}
