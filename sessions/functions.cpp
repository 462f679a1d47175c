// The session functions that open, read, write and give up session files.
#include "sessions/functions.h"

#include "base/context.h"
#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "interpreter/eval.h"
#include "platform/descriptors.h"
#include "sessions/session.h"

namespace {

// The two arguments of the functions that name a session file, evaluated
// and checked in order; the full file name goes to `path`.
struct SessionArgs {
  Value name;
  Value key;
  char path[kSessionPathSize];
};

void takeNameAndKey(RequestContext *ctx, Node **args, SessionArgs *a) {
  a->name = eval(ctx, args[0]);
  if (a->name.type != TString) builtinError(ctx, "Sessionfilename must be a String");
  a->key = eval(ctx, args[1]);
  if (a->key.type != TString) builtinError(ctx, "Sessionappkey must be a String");
  sessionPath(ctx, textOf(a->name), a->path);
}

// Releases the arguments and answers the Boolean.
Value *answer(RequestContext *ctx, Value *result, SessionArgs *a, bool ok) {
  dropArgument(ctx, &a->name);
  dropArgument(ctx, &a->key);
  return giveResult(result, makeBoolean(ok));
}

// The descriptor of the session that sessioniOpen holds when it is the file
// at `path`, else -1. Reading or writing that file through a descriptor of
// its own and closing it would drop this process's lock on it.
int heldDescriptor(RequestContext *ctx, const char *path) {
  SessionState *s = ctx->session;
  return s->isOpen && isSameFile(s->file, path) ? s->file : -1;
}

}  // namespace

// sessioniOpen(name, key): opens the session file and keeps it locked until
// sessioniClose or sessioniAbort; true when it was loaded into se. A file
// that is not a session file gives false and stays open, so that the
// closing writes a fresh session into it.
Value *sessioniOpen(Value *result, RequestContext *ctx, int32_t, Node **args) {
  SessionArgs a;
  takeNameAndKey(ctx, args, &a);
  // One session at a time: one still open is given up, as sessioniAbort
  // would, before its lock could be lost to a second descriptor.
  releaseSessionFile(ctx);
  int file = openForUpdate(a.path);
  if (file < 0) return answer(ctx, result, &a, false);
  SessionState *s = ctx->session;
  lockSessionHeader(ctx, file);
  s->file = file;
  s->isOpen = true;
  return answer(ctx, result, &a, readSession(ctx, file, textOf(a.key)) == 0);
}

// sessioniRead(name, key): loads the session file into se without keeping
// it; true when it was loaded.
Value *sessioniRead(Value *result, RequestContext *ctx, int32_t, Node **args) {
  SessionArgs a;
  takeNameAndKey(ctx, args, &a);
  int held = heldDescriptor(ctx, a.path);
  if (held >= 0) return answer(ctx, result, &a, readSession(ctx, held, textOf(a.key)) == 0);
  int file = openForUpdate(a.path);
  if (file < 0) return answer(ctx, result, &a, false);
  // A failed check ends the request: the fatal exit closes the file then.
  lockSessionHeader(ctx, file);
  ctx->session->readFile = file;
  bool loaded = readSession(ctx, file, textOf(a.key)) == 0;
  ctx->session->readFile = -1;
  unlockSessionHeader(ctx, file);
  closeDescriptor(file);
  return answer(ctx, result, &a, loaded);
}

// sessioniClose(key): writes se with the key into the open session file and
// closes it; false when no session is open or the write failed.
Value *sessioniClose(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value key = eval(ctx, args[0]);
  if (key.type != TString) builtinError(ctx, "Sessionappkey must be a String");
  SessionState *s = ctx->session;
  bool written = false;
  if (s->isOpen) {
    written = writeSession(ctx, s->file, ctx->values->se, textOf(key));
    releaseSessionFile(ctx);
  }
  dropArgument(ctx, &key);
  return giveResult(result, makeBoolean(written));
}

// sessioniAbort(): closes the open session without writing; true, also when
// none is open.
Value *sessioniAbort(Value *result, RequestContext *ctx, int32_t, Node **) {
  releaseSessionFile(ctx);
  return giveResult(result, kTrueValue);
}

// sessioniCreate(name, key): writes se with the key as the whole content of
// the file, which is created when missing; true when it was written.
Value *sessioniCreate(Value *result, RequestContext *ctx, int32_t, Node **args) {
  SessionArgs a;
  takeNameAndKey(ctx, args, &a);
  // Everything that can fail on the data fails before the file is touched.
  SessionImage image;
  encodeSession(ctx, ctx->values->se, textOf(a.key), &image);
  int held = heldDescriptor(ctx, a.path);
  int file = held >= 0 ? held : openOrCreatePrivate(a.path);
  if (file < 0) {
    freeMemory(ctx, image.bytes);
    return answer(ctx, result, &a, false);
  }
  if (held < 0) lockSessionHeader(ctx, file);
  // Emptied only under the lock: a request that holds the file never finds
  // it cut under its feet.
  bool written = truncateFile(file, 0) && writeSessionImage(ctx, file, &image);
  if (held < 0) {
    unlockSessionHeader(ctx, file);
    closeDescriptor(file);
  }
  return answer(ctx, result, &a, written);
}
