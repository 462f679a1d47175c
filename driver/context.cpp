// createContext and destroyContext: the hook table, every module's begin and close.
#include "driver/context.h"

#include <cstdio>
#include <cstdlib>

#include "actions/mail.h"
#include "base/hooks.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/messagelist.h"
#include "base/page.h"
#include "base/value.h"
#include "builtins/registry.h"
#include "database/database.h"
#include "database/formats.h"
#include "database/querystack.h"
#include "debugger/debugstate.h"
#include "debugger/syntaxpage.h"
#include "debugger/tupleview.h"
#include "errors/dberror.h"
#include "errors/fatal.h"
#include "errors/runtimeerror.h"
#include "frontend/parser.h"
#include "frontend/scanner.h"
#include "frontend/source.h"
#include "frontend/system.h"
#include "frontend/tree.h"
#include "interpreter/scopes.h"
#include "sessions/session.h"

namespace {

// What the layers below the error pages and the debugger reach of them.
constexpr LayerHooks kHooks = {
    .fatalExit = endRunFatally,
    .logError = appendErrorLog,
    .runtimeErrorPage = writeRuntimeErrorPage,
    .databaseErrorPage = writeDatabaseErrorPage,
    .syntaxErrorPage = writeSyntaxErrorPage,
    .computedSyntaxErrors = writeComputedSyntaxErrors,
    .tupleView = tupleViewNamed,
    .destroyContext = destroyContext,
};

using ModuleOp = void (*)(RequestContext *);

// Begin operations, in the order the modules are created.
constexpr ModuleOp kBegin[] = {
    beginIo, beginFiles, beginIdents, beginErrors, beginInput, defineFormatKeywords,
    beginParseResult, beginTree, beginDatabase, beginOdbc, beginValues, beginBuiltins, beginPage,
    beginQueries, beginScopes, beginNodePool, beginSessions, beginMail, beginFieldFormats,
};

// Close operations, in the order the modules are released. The I/O state goes
// first, so nothing after it may print or allocate. The debugger's state hangs
// off the error state, so it is released just before it.
constexpr ModuleOp kClose[] = {
    closeIo, closeFiles, closeIdents, releaseDebugState, closeErrors, closeInput,
    releaseFormatKeywords, closeParseResult, closeTree, closeDatabase, closeOdbc, closeValues,
    closeBuiltins, closePage, closeQueries, closeScopes, closeSessions, closeMail,
    closeFieldFormats,
};

}  // namespace

RequestContext *createContext() {
  RequestContext *ctx = static_cast<RequestContext *>(calloc(1, sizeof(RequestContext)));
  if (!ctx) {
    fputs("\nMALLOC: Not enough memory\n", stderr);
    exit(1);
  }
  ctx->hooks = &kHooks;
  for (ModuleOp begin : kBegin) begin(ctx);
  return ctx;
}

void destroyContext(RequestContext *ctx) {
  for (ModuleOp close : kClose) close(ctx);
  free(ctx);
}
