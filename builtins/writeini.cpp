// writeini: a settings tuple written as the settings file it names.
#include <cstring>

#include "base/context.h"
#include "base/idents.h"
#include "base/io.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/securemode.h"
#include "interpreter/eval.h"
#include "platform/replacefile.h"
#include "runtime/config.h"

namespace {

// The reader takes lines of up to this many characters.
constexpr size_t kLongestLine = 1022;

enum { Written = 0, NotWritten = 1 };

// Names the field that holds the file name; it is never written as a line.
bool namesFile(RequestContext *ctx, Identifier name) {
  return name && equalsFolded(identifierText(ctx, name), "config_file");
}

// Whether a text can stand between the reader's double quotes.
bool quotable(Value v) {
  const char *t = textOf(v);
  for (int32_t i = 0; i < v.str.length; i++)
    if (t[i] == '"' || t[i] == '\r' || t[i] == '\n' || t[i] == '\0') return false;
  return true;
}

// Whether the field can be written so that the reader gives its value back:
// a parameter the reader knows, a value it can hold, a line it accepts.
// Integers, Reals and Booleans are short, so only a text can make the line
// too long. The reader takes no sign, so a negative Integer would come back
// as 0.
bool writable(RequestContext *ctx, const Field &f) {
  if (!f.name) return false;
  int slot = configSlotOfName(identifierText(ctx, f.name));
  if (!slot) return false;
  const Value &v = f.value;
  if (slot == CfgIsolation && v.type != TNull)
    return v.type == TString && quotable(v) &&
           (v.str.length == 0 || isolationLevelOf(textOf(v)) >= 0);
  switch (v.type) {
    case TInteger: return v.integer >= 0;
    case TNull:
    case TReal:
    case TBoolean: return true;
    case TString:
      return quotable(v) &&
             identifierLength(ctx, f.name) + 3 + static_cast<size_t>(v.str.length) <= kLongestLine;
    default: return false;
  }
}

// One line "name=value" through the output hooks. A text is quoted as it
// is; an empty text of a parameter with the "don't care" rule is written as
// "-", which the reader turns back into the empty text (quotes with nothing
// between would leave the parameter at its default).
void writeLine(RequestContext *ctx, const Field &f) {
  Stream out = ctx->io->out;
  const char *name = identifierText(ctx, f.name);
  putString(ctx, name, out);
  putChar(ctx, '=', out);
  const Value &v = f.value;
  switch (v.type) {
    case TBoolean: putChar(ctx, v.integer ? 'T' : 'F', out); break;
    case TInteger:
    case TReal: printValue(ctx, v, 2); break;
    case TString:
      if (v.str.length == 0 && configTakesDontCare(configSlotOfName(name))) {
        putChar(ctx, '-', out);
        break;
      }
      putChar(ctx, '"', out);
      putChars(ctx, textOf(v), static_cast<size_t>(v.str.length), out);
      putChar(ctx, '"', out);
      break;
    default: break;  // Null: nothing after the "="
  }
  putChar(ctx, '\n', out);
}

// Writes every field from position 1 on, but the file name, to the file the
// field config_file names, replacing it only once the whole file is written.
int writeSettings(RequestContext *ctx, TupleData *t) {
  Field *file = findField(t, internName(ctx, "config_file"));
  if (!file || file->value.type != TString) return NotWritten;
  for (int32_t i = 1; i < t->count; i++)
    if (!namesFile(ctx, t->fields[i].name) && !writable(ctx, t->fields[i])) return NotWritten;
  FileReplacement r;
  if (!beginReplacement(textOf(file->value), &r)) return NotWritten;
  TextBuffer *outer = currentTextBuffer(ctx);
  redirectOutputToFile(ctx, r.stream);
  for (int32_t i = 1; i < t->count; i++)
    if (!namesFile(ctx, t->fields[i].name)) writeLine(ctx, t->fields[i]);
  giveOutputBack(ctx, outer);
  return commitReplacement(&r) ? Written : NotWritten;
}

}  // namespace

// writeini(settings): writes the tuple as the settings file its field
// config_file names, so that the settings reader reads back the same
// values: 0 when written, 1 when nothing was written (no String
// config_file, a field the file cannot hold, a file that cannot be written).
Value *builtinWriteIni(Value *result, RequestContext *ctx, int32_t, Node **args) {
  refuseInSecureMode(ctx);
  Value settings = eval(ctx, args[0]);
  if (settings.type != TTuple) builtinError(ctx, "Argument of writeini must be a tuple");
  int answer = writeSettings(ctx, settings.tuple);
  dropArgument(ctx, &settings);
  return giveResult(result, makeInteger(answer));
}
