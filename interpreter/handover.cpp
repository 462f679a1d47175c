// Stand-ins for the handovers whose modules are not built yet: the mail tag
// is refused like any statement the interpreter does not know, and a
// computed format writes the value as the plain output tag would.
// They are weak, so the module's own definition replaces them when it is
// linked in.
#include "interpreter/handover.h"

#include "interpreter/eval.h"
#include "interpreter/raise.h"
#include "runtime/context.h"
#include "runtime/io.h"
#include "runtime/memory.h"

namespace {

[[noreturn]] void notBuilt(RequestContext *ctx) {
  raiseError(ctx, currentTextBuffer() ? "Invalid tarnix Tag in text mode" : "Internal Error, Invalid Token",
             NoPosition);
}

}  // namespace

[[gnu::weak]] void runMailTag(RequestContext *ctx, Node *, Value) { notBuilt(ctx); }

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
