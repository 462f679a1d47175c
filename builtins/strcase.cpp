// Case conversion: tolower and toupper. Only A-Z and a-z change.
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"

// A temporary text is converted in its own storage; any other is copied
// first. The conversion stops at the first NUL; the length stays.
static Value *convertCase(Value *result, RequestContext *ctx, Node **args, char from, char to,
                          const char *message) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinError(ctx, message);
  if (!(text.flags & TEMPORARY)) {
    text = cloneChecked(ctx, text);
    text.flags = TEMPORARY;
  }
  if (text.str.text)
    for (char *c = text.str.text; *c; c++)
      if (*c >= from && *c <= from + 25) *c = static_cast<char>(*c - from + to);
  return giveResult(result, text);
}

// tolower(text): A-Z turned into a-z.
Value *builtinToLower(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return convertCase(result, ctx, args, 'A', 'a', "Argument of tolower must be a string");
}

// toupper(text): a-z turned into A-Z.
Value *builtinToUpper(Value *result, RequestContext *ctx, int32_t, Node **args) {
  return convertCase(result, ctx, args, 'a', 'A', "Argument of toupper must be a string");
}
