// Stand-ins until the database tags, field formats, shell and mail tags are
// built: the tags are refused like any statement the interpreter does not
// know, field references find no field (there is never a current query),
// and a computed format writes the value as the plain output tag would.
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

int runQueryTag(RequestContext *ctx, Node *, Value) { notBuilt(ctx); }
void runUpdateTag(RequestContext *ctx, Node *, Value) { notBuilt(ctx); }
void runShellTag(RequestContext *ctx, Node *, Value) { notBuilt(ctx); }
void runMailTag(RequestContext *ctx, Node *, Value) { notBuilt(ctx); }

void outputDatabaseField(RequestContext *, FieldRefNode *, Value) {}
bool databaseFieldHasText(RequestContext *, FieldRefNode *) { return false; }
Value currentColumnName(RequestContext *) { return kNullValue; }
Value currentColumnValue(RequestContext *) { return kNullValue; }

void outputFormattedField(RequestContext *ctx, Node *value, const char *, Position) {
  Value v = eval(ctx, value);
  if (TextBuffer *b = currentTextBuffer()) {
    if (char *t = evalexpr(ctx, v)) {
      appendText(b, t);
      freeMemory(ctx, t);
    }
    return;
  }
  printValue(ctx, v, 2);
  if ((v.flags & TEMPORARY) && (v.type == TString || v.type == TTuple)) releaseValue(ctx, &v);
}

void clearTransactionOutcome(RequestContext *) {}
bool commitRequested(RequestContext *) { return false; }
