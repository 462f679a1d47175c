// sessioniDelete: removing session files not written for a while.
#include <cstring>

#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "interpreter/eval.h"
#include "platform/clock.h"
#include "platform/dirscan.h"
#include "platform/files.h"
#include "sessions/functions.h"

int64_t sessionFileAge(const LocalTime &file, const LocalTime &now) {
  int64_t age = now.year - file.year;
  age = age * 13 + (now.month - file.month);
  age = age * 32 + (now.day - file.day);
  age = age * 25 + (now.hour - file.hour);
  return age * 61 + (now.minute - file.minute);
}

namespace {

struct Sweep {
  const char *directory;
  int64_t limit;  // the age from which a file goes
  LocalTime now;
  int32_t attempts;  // removals tried
};

constexpr size_t kPathSize = 4096;

void sweepEntry(void *data, const char *name, int64_t lastWrite) {
  Sweep *sweep = static_cast<Sweep *>(data);
  if (sessionFileAge(utcTimeOf(lastWrite), sweep->now) < sweep->limit) return;
  // Whether the removal succeeds is not reported; the attempt counts.
  sweep->attempts++;
  char path[kPathSize];
  size_t dir = strlen(sweep->directory), n = strlen(name);
  if (dir + 1 + n >= sizeof path) return;  // longer than any path the system opens
  memcpy(path, sweep->directory, dir);
  path[dir] = '\\';
  memcpy(path + dir + 1, name, n + 1);
  removeFile(path);
}

}  // namespace

// sessioniDelete(directory, pattern, hours): removes the entries of the
// directory that match the pattern and were last written `hours` or more
// ago; the number of entries whose removal was attempted, 0 when none
// matched, or the negated error number when the directory cannot be read.
Value *sessioniDelete(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value dir = eval(ctx, args[0]);
  if (dir.type != TString) builtinError(ctx, "session dir must be a String");
  Value pattern = eval(ctx, args[1]);
  if (pattern.type != TString) builtinError(ctx, "session file pattern must be a String");
  Value hours = eval(ctx, args[2]);
  if (hours.type != TInteger)
    builtinError(ctx, "hours that must have been passed since last write access to session file must be an Integer");
  Sweep sweep{textOf(dir), int64_t{hours.integer} * 61, utcNow(), 0};
  long scanned = scanDirectory(sweep.directory, textOf(pattern), sweepEntry, &sweep);
  dropArgument(ctx, &dir);
  dropArgument(ctx, &pattern);
  return giveResult(result, makeInteger(scanned < 0 ? static_cast<int32_t>(scanned) : sweep.attempts));
}
