// decodeurl: a text decoded the way form input is.
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "frontend/formdecode.h"
#include "frontend/source.h"
#include "interpreter/eval.h"

// decodeurl(text): the tuple of the names and values in the text. The page
// has been parsed before it runs, so the scanner is free for this.
Value *builtinDecodeUrl(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinError(ctx, "First argument of decodeurl must be a string");
  beginDynamicText(ctx, textOf(text));
  Value form = decodeForm(ctx);
  form.flags = TEMPORARY;
  // The scanner read the text in place: it goes only now.
  dropArgument(ctx, &text);
  return giveResult(result, form);
}
