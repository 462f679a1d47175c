// Writing the database error page and ending the run.
#include "errors/dberror.h"

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"
#include "base/memory.h"
#include "database/database.h"
#include "debugger/dump.h"
#include "errors/errorfile.h"
#include "errors/messages.h"
#include "errors/runtimeerror.h"
#include "runtime/config.h"
#include "runtime/debugallowed.h"

// Builds the page for a failed database access and ends the run. writeDatabaseErrorPage reads the
// diagnostic once and then splits on isDebugAllowed: a developer gets the messages, these details
// and the debug dump on the page, while a visitor gets a short sentence and the same facts go to
// an error file, if one can be created. databaseErrorDetails writes to whatever ctx->io->out is at
// the time, so it serves both page and file. Both paths meet in fatalErrorExit, which logs the
// failure and does not return.
void databaseErrorDetails(RequestContext *ctx, const char *statement, Position at,
                          const char *diagnostic) {
  Stream out = ctx->io->out;
  const DatabaseState *db = ctx->database;
  putString(ctx, "<h1> Error Accessing the database </h1> \n", out);
  if (diagnostic) print(ctx, out, "%s<p>\n", diagnostic);
  // Null and empty differ here: a null name prints as nothing, an empty one as localhost. The user
  // below follows the same pattern.
  const char *source = db->dataSource ? (*db->dataSource ? db->dataSource : "localhost") : "";
  const char *user = db->user ? (*db->user ? db->user : "no user given") : "";
  print(ctx, out, "datasource:          `%s' <br>\nuser:          `%s' <br>\n<p>\n", source, user);
  if (at.file) print(ctx, out, "<p>File %s <br>", at.file);
  if (positionLine(at.word) != 0)
    print(ctx, out, "Line: %i Column: %i<br>\n", positionLine(at.word), positionColumn(at.word));
  if (statement) {
    putString(ctx, "Statement: ", out);
    writeHtmlEscaped(ctx, statement);
  }
  putString(ctx, "<p>\n", out);
  putString(ctx, "</HTML>\n", out);
}

static void writeVisitorSentence(RequestContext *ctx) {
  Stream out = ctx->io->out;
  const char *admin = configText(ctx->io->config, CfgAdmin);
  bool withAdmin = admin && *admin;
  if (!ctx->database->connected) {
    putString(ctx, "<h2> Sorry, the database is currently offline </h2> ", out);
    if (withAdmin) putString(ctx, "You can contact  ", out);
  } else {
    putString(ctx, "<h2> Sorry an error occurred while accessing the database  </h2> ", out);
    if (withAdmin) putString(ctx, "If the problem persists, you can contact  ", out);
  }
  if (withAdmin)
    print(ctx, out, "<a href=\"mailto:%s\"> %s </a> for more information.\n ", admin, admin);
  putString(ctx, "</h2>\n", out);
}

void writeDatabaseErrorPage(RequestContext *ctx, const char *statement, Position at) {
  restoreOutput(ctx);
  // Taken before the branch because page, error file and log line all use this one text.
  char *diagnostic = odbcErrorText(ctx);
  if (isDebugAllowed(ctx)) {
    messagePageHeader(ctx);
    printMessages(ctx);
    databaseErrorDetails(ctx, statement, at, diagnostic);
    writeDebugDump(ctx, at);
    messagePageFooter(ctx);
  } else {
    LocalTime t = localNow();
    messagePageHeader(ctx);
    writeVisitorSentence(ctx);
    messagePageFooter(ctx);
    if (FILE *f = createErrorFile(ctx, t)) {
      redirectOutputToFile(ctx, f);
      messagePageHeader(ctx);
      putString(ctx, "<h1> A database error occurred in production mode</h1>\n", ctx->io->out);
      writeErrorFileOrigin(ctx, t, false);
      // printMessages empties the list, so in this branch the recorded messages reach the file
      // only.
      printMessages(ctx);
      databaseErrorDetails(ctx, statement, at, diagnostic);
      writeDebugDump(ctx, at);
      // Must come before fclose, or the context would go on writing to a closed stream.
      restoreOutput(ctx);
      fclose(f);
    }
  }
  // The log names the same failure as the page.
  const DatabaseState *db = ctx->database;
  // A connection that was tried and failed gets a fixed text in the log. Otherwise the diagnostic
  // is used, and fatalErrorExit turns a null one into an empty text.
  bool neverConnected = !db->connected && db->status != DbNotConnected;
  fatalErrorExit(ctx, 1, at, "DB-Error",
                 neverConnected ? "No Connection to the Database system" : diagnostic);
}
