// repeat, the character codes asc and chr, and len.
#include <climits>
#include <cstring>

#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"

// repeat(text, count): the text count times. Both arguments are evaluated
// before either is checked. A negative count, or a result longer than a
// String's 32-bit length can hold, is refused.
Value *builtinRepeat(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value text = eval(ctx, args[0]);
  Value count = eval(ctx, args[1]);
  if (count.type != TInteger) builtinError(ctx, "Second  argument of repeat must be an Integer");
  if (text.type != TString) builtinError(ctx, "First argument of repeat must be a string");
  if (count.integer < 0) builtinError(ctx, "Second argument of repeat must not be negative");
  int64_t length = static_cast<int64_t>(text.str.length) * count.integer;
  if (length > INT32_MAX - 1) builtinError(ctx, "Result of repeat is too long for a string");
  char *out = static_cast<char *>(allocMemory(ctx, static_cast<size_t>(length) + 1));
  for (int32_t i = 0; i < count.integer; i++)
    memcpy(out + static_cast<int64_t>(i) * text.str.length, textOf(text),
           static_cast<size_t>(text.str.length));
  out[length] = '\0';
  dropArgument(ctx, &text);
  return giveResult(result, makeStringView(out, static_cast<int32_t>(length), TEMPORARY));
}

// asc(text): the value 0-255 of the text's one byte.
Value *builtinAsc(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinError(ctx, "Argument of acc must be a string");
  if (text.str.length != 1) builtinError(ctx, "Argument of acc must be one character");
  int32_t code = static_cast<unsigned char>(text.str.text[0]);
  dropArgument(ctx, &text);
  return giveResult(result, makeInteger(code));
}

// chr(code): the one-byte string of code modulo 256 (-1 is the byte 255).
// The text ends at its NUL, so code 0 gives the empty string.
Value *builtinChr(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value code = eval(ctx, args[0]);
  if (code.type != TInteger) builtinError(ctx, "Argument of chr must be an integer");
  if (code.integer < -128 || code.integer > 255)
    builtinError(ctx, "Argument of chr must be in the range -128..255");
  char byte = static_cast<char>(code.integer & 0xff);
  return giveResult(result, makeString(ctx, &byte, byte ? 1 : 0));
}

// len(value): a String's length in bytes, or a Tuple's number of fields.
Value *builtinLen(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value v = eval(ctx, args[0]);
  int32_t n = 0;
  if (v.type == TString)
    n = v.str.length;
  else if (v.type == TTuple)
    n = v.tuple->count;
  else
    builtinError(ctx, "Type error in len function");
  dropArgument(ctx, &v);
  return giveResult(result, makeInteger(n));
}
