// The pages of runtime errors, for developers and for visitors.
#include "errors/runtimeerror.h"

#include <cstdio>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "debugger/dump.h"
#include "errors/errorfile.h"
#include "errors/fatal.h"
#include "errors/messages.h"
#include "runtime/config.h"
#include "runtime/debugallowed.h"

// Reports a runtime error and ends the run. writeRuntimeErrorPage shows a developer the recorded
// messages, the failing one and the debug dump, while a visitor gets an apology and the details go
// to an error file when one can be created. Header and footer go to io.err, the apology to io.out.
// Both paths finish in fatalErrorExit, which logs one line before it calls the fatal exit.
void messagePageHeader(RequestContext *ctx) {
  Stream err = ctx->io->err;
  putString(ctx, "</table> </table> </table>\n", err);
  putString(ctx, "<HTML> <head> <title> tarnix Message  </title> </head> \n", err);
  putString(ctx, "<body bgcolor=#ffffff>\n", err);
}

void messagePageFooter(RequestContext *ctx) {
  putString(ctx, "</body>\n", ctx->io->err);
  putString(ctx, "</html>\n", ctx->io->err);
}

// The failing message, printed like a recorded one; never stored in the list.
static void printFailure(RequestContext *ctx, const char *message, int severity, Position at,
                         const char *info, bool alwaysInfo) {
  ErrorMessage m{};
  m.position = at.word;
  m.file = at.file;
  m.severity = static_cast<uint16_t>(severity);
  m.text = message;
  // With alwaysInfo the kind is MsgTextInfo even when info is null or empty; a null info becomes
  // an empty text so that there is a string to escape.
  bool withInfo = alwaysInfo || (info && *info);
  m.kind = withInfo ? MsgTextInfo : MsgText;
  m.info = const_cast<char *>(info ? info : "");
  printMessage(ctx, &m);
}

static void writeVisitorApology(RequestContext *ctx) {
  Stream out = ctx->io->out;
  const char *admin = configText(ctx->io->config, CfgAdmin);
  putString(ctx, "<h2> Sorry, a transient error occurred while processing ", out);
  putString(ctx, "this page. ", out);
  if (admin && *admin) {
    putString(ctx, "If the problem persists please report it ", out);
    print(ctx, out, "to <a href=\"mailto:%s\"> %s </a>.\n ", admin, admin);
  }
  putString(ctx, "</h2>\n", out);
}

void writeRuntimeErrorPage(RequestContext *ctx, const char *message, int severity, Position at,
                           const char *info) {
  restoreOutput(ctx);
  if (isDebugAllowed(ctx)) {
    messagePageHeader(ctx);
    printMessages(ctx);
    printFailure(ctx, message, severity, at, info, false);
    writeDebugDump(ctx, at);
    messagePageFooter(ctx);
    // Does not return, so everything below is the visitor's path.
    fatalErrorExit(ctx, severity, at, message, info);
  }
  // Read once, so that the file's name and the time written inside it agree.
  LocalTime t = localNow();
  messagePageHeader(ctx);
  writeVisitorApology(ctx);
  messagePageFooter(ctx);
  if (FILE *f = createErrorFile(ctx, t)) {
    redirectOutputToFile(ctx, f);
    messagePageHeader(ctx);
    putString(ctx, "<h1> Tarnix detected a runtime error in production mode</h1>\n", ctx->io->out);
    writeErrorFileOrigin(ctx, t, true);
    // Comes before the failure itself, so the file lists earlier messages first, in the same order
    // as the developer's page.
    printMessages(ctx);
    printFailure(ctx, message, severity, at, info, true);
    writeDebugDump(ctx, at);
    // Detaches the output from the file before it is closed.
    restoreOutput(ctx);
    fclose(f);
  }
  fatalErrorExit(ctx, severity, at, message, info);
}

void fatalErrorExit(RequestContext *ctx, int severity, Position at, const char *message,
                    const char *info) {
  (void)severity;
  char text[1024];
  snprintf(text, sizeof text, "tarnix error in %s %i/%i %s %s", at.file ? at.file : " ",
           positionLine(at.word), positionColumn(at.word), message ? message : "",
           info ? info : "");
  // The line must be logged first, since fatalExit does not come back.
  logError(ctx, text);
  fatalExit(ctx, "Fatal error Message");
}
