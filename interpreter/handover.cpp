// The stand-in for a handover whose module is not built yet: a computed
// format writes the value as the plain output tag would. It is weak, so the
// module's own definition replaces it when it is linked in.
#include "interpreter/handover.h"

#include "interpreter/eval.h"
#include "runtime/context.h"
#include "runtime/io.h"
#include "runtime/memory.h"

[[gnu::weak]] void outputFormattedField(RequestContext *ctx, Node *value, const char *, Position) {
  Value v = eval(ctx, value);
  if (TextBuffer *b = currentTextBuffer()) {
    if (char *t = evalexpr(ctx, v)) {
      appendText(b, t);
      freeMemory(ctx, t);
    }
    return;
  }
  printValue(ctx, v, 2);
  releaseTemporary(ctx, v);
}
