// crypt: one-way enciphering of a password with the system's crypt(3).
//
// With a salt argument the salt selects the method and the salt, and a
// stored result works as a salt too, so crypt(password, stored) == stored
// checks a password. Without one a fresh random salt of the library's
// default method is made.
#include <cstring>

#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"
#include "platform/passwordhash.h"

// crypt(text [, salt]): the enciphered text, as crypt(3) writes it.
Value *builtinCrypt(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value text = eval(ctx, args[0]);
  if (text.type != TString) builtinError(ctx, "First argument of crypt must be a string");
  Value salt = kNullValue;
  char fresh[kHashSettingSize];
  const char *setting = fresh;
  if (count > 1) {
    salt = eval(ctx, args[1]);
    if (salt.type != TString) builtinError(ctx, "Second argument of crypt must be a string");
    setting = textOf(salt);
  } else if (!makeHashSetting(fresh, sizeof fresh)) {
    builtinError(ctx, "crypt could not make a salt");
  }
  // The work area holds the password while crypt runs: ours, charged, and
  // wiped before it is given back.
  size_t size = hashWorkSize();
  void *work = allocZeroed(ctx, size);
  const char *hash = hashPassword(textOf(text), setting, work, size);
  Value r = hash ? makeString(ctx, hash, static_cast<int32_t>(strlen(hash))) : kNullValue;
  explicit_bzero(work, size);
  freeMemory(ctx, work);
  if (!hash) builtinError(ctx, "The salt of crypt is not accepted");
  dropArgument(ctx, &text);
  dropArgument(ctx, &salt);
  return giveResult(result, r);
}
