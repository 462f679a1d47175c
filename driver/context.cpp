// createContext and destroyContext: every module's begin and close in order.
#include "base/context.h"

#include <cstdio>
#include <cstdlib>

#include "actions/mail.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/page.h"
#include "base/value.h"
#include "builtins/registry.h"
#include "database/database.h"
#include "database/querystack.h"
#include "errors/messages.h"
#include "frontend/parser.h"
#include "frontend/scanner.h"
#include "frontend/source.h"
#include "frontend/system.h"
#include "frontend/tree.h"
#include "interpreter/scopes.h"
#include "sessions/session.h"

namespace {

using ModuleOp = void (*)(RequestContext *);

// Begin operations, in the order the modules are created.
constexpr ModuleOp kBegin[] = {
    beginIo, beginFiles, beginIdents, beginErrors, beginInput, defineFormatKeywords, beginParseResult, beginTree, beginDatabase, beginOdbc,
    beginValues, beginBuiltins, beginPage, beginQueries, beginScopes, beginNodePool, beginSessions, beginMail,
};

// Close operations, in the order the modules are released. The I/O state goes
// first, so nothing after it may print or allocate.
constexpr ModuleOp kClose[] = {
    closeIo, closeFiles, closeIdents, closeErrors, closeInput, releaseFormatKeywords, closeParseResult, closeTree, closeDatabase, closeOdbc,
    closeValues, closeBuiltins, closePage, closeQueries, closeScopes, closeSessions, closeMail,
};

}  // namespace

RequestContext *createContext() {
  RequestContext *ctx = static_cast<RequestContext *>(calloc(1, sizeof(RequestContext)));
  if (!ctx) {
    fputs("\nMALLOC: Not enough memory\n", stderr);
    exit(1);
  }
  for (ModuleOp begin : kBegin) begin(ctx);
  return ctx;
}

void destroyContext(RequestContext *ctx) {
  for (ModuleOp close : kClose) close(ctx);
  free(ctx);
}
