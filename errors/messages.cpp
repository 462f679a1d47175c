// Printing the message list: the head of each message, its text and info.
#include "errors/messages.h"

#include <cstdio>

#include "base/context.h"
#include "base/encoding.h"
#include "base/io.h"

// Prints the recorded messages of a request as text inside <pre>. printMessages walks the list and
// clears it, and printMessage writes the head, then a coded or literal text, then the escaped
// info. ErrorState carries ok and lastFile from one message to the next, which keeps the title and
// the file name from being repeated.
const char *codeText(int code, char *buffer, int size) {
  switch (code) {
    case 0: return "";
    case 1: return "syntax error";
    case 2: return "Syntax error, expected tokens";
    case 3: return "restart point";
    case 4: return "token inserted";
    case 6: return "illegal character";
  }
  // An unlisted code such as 5 becomes " error code: 5" in the caller's buffer, so the result
  // lives only as long as that buffer. The longest int needs 25 bytes, which fits the 32 of
  // printMessage.
  snprintf(buffer, static_cast<size_t>(size), " error code: %d", code);
  return buffer;
}

// The head of a message: the page title on the first message printed, the
// file when it changes, then the position.
static void printHead(RequestContext *ctx, const ErrorMessage *m) {
  ErrorState *e = ctx->errors;
  Stream err = ctx->io->err;
  if (e->ok) {
    putString(ctx, "</table> </table> </table>\n", err);
    putString(ctx, "<HTML> <title> tarnix Error Message  </title>\n", err);
    putString(ctx, "<h1> <b>t<i>arn</i>ix</b> Error  </h1>\n", err);
    e->ok = false;
  }
  // Compares pointers, not texts. A message without a file also resets lastFile, so the next named
  // file is announced again.
  if (m->file != e->lastFile) {
    if (m->file) print(ctx, err, "In File %s: \n", m->file);
    e->lastFile = m->file;
  }
  print(ctx, err, "at Line:%i Col:%i ", positionLine(m->position), positionColumn(m->position));
  putString(ctx, ": ", err);
}

void printMessage(RequestContext *ctx, const ErrorMessage *m) {
  Stream err = ctx->io->err;
  char buffer[32];
  printHead(ctx, m);
  switch (m->kind) {
    case MsgCoded:
    case MsgCodedInfo:
      putString(ctx, codeText(m->code, buffer, sizeof buffer), err);
      break;
    case MsgText:
    case MsgTextInfo:
      putString(ctx, m->text ? m->text : "", err);
      break;
    default:
      break;
  }
  if ((m->kind == MsgCodedInfo || m->kind == MsgTextInfo) && m->info)
    writeHtmlEscaped(ctx, m->info);
  putString(ctx, "\n", err);
}

void printMessages(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  putString(ctx, "<pre>", ctx->io->out);
  // Messages of a kind above MsgTextInfo are not printed, yet clearMessages drops them with the
  // rest.
  for (ErrorMessage *m = e->head; m; m = m->next)
    if (m->kind <= MsgTextInfo) printMessage(ctx, m);
  putString(ctx, "</pre>\n", ctx->io->out);
  clearMessages(ctx);
}
