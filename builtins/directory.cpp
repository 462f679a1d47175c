// directory: the entries of a directory with their attribute letters.
#include <cstring>

#include "base/idents.h"
#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"
#include "platform/dirlist.h"

namespace {

// The letters in the order they are written, with their attributes.
struct AttributeLetter {
  char letter;
  unsigned attribute;
};
constexpr AttributeLetter kLetters[] = {
    {'A', AttrArchive}, {'C', AttrCompressed}, {'D', AttrDirectory}, {'H', AttrHidden},
    {'N', AttrNormal},  {'O', AttrOffline},    {'R', AttrReadOnly},  {'S', AttrSystem},
    {'T', AttrTemporary},
};
constexpr int kMaxLetters = sizeof kLetters / sizeof kLetters[0];

struct Listing {
  RequestContext *ctx;
  const char *selection;  // letters of the entries taken; B leaves out . and ..
  Value result;           // the tuple being filled
};

// The entry's letters, NUL-terminated: Z alone when it has no attribute.
int letterString(unsigned attributes, char *out) {
  int n = 0;
  for (const AttributeLetter &l : kLetters)
    if (attributes & l.attribute) out[n++] = l.letter;
  if (n == 0) out[n++] = 'Z';
  out[n] = '\0';
  return n;
}

bool isDotEntry(const char *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool takeEntry(void *closure, const char *name, unsigned attributes) {
  Listing *l = static_cast<Listing *>(closure);
  if (isDotEntry(name) && strchr(l->selection, 'B')) return true;
  char letters[kMaxLetters + 1];
  int n = letterString(attributes, letters);
  if (strcspn(l->selection, letters) == strlen(l->selection)) return true;
  Identifier id = internIdentifier(l->ctx, name, strlen(name));
  *appendField(l->ctx, l->result, id) = makeString(l->ctx, letters, n);
  return true;
}

}  // namespace

// directory(path [, selection]): a tuple with one field per entry of the
// directory whose letters meet the selection (default "ACDHNORSTZ"), named
// after the entry, holding its letters. A directory that cannot be listed
// gives an empty tuple.
Value *builtinDirectory(Value *result, RequestContext *ctx, int32_t count, Node **args) {
  Value path = eval(ctx, args[0]);
  if (path.type != TString) builtinError(ctx, "argument must be a String");
  Value selection = kNullValue;
  if (count > 1) {
    selection = eval(ctx, args[1]);
    if (selection.type != TString) builtinError(ctx, "second argument must be a String");
  }
  size_t length = static_cast<size_t>(path.str.length);
  char *pattern = static_cast<char *>(allocMemory(ctx, length + 3));
  memcpy(pattern, textOf(path), length);
  memcpy(pattern + length, "\\*", 3);
  Listing l{ctx, count > 1 ? textOf(selection) : "ACDHNORSTZ", kNullValue};
  makeEmptyTuple(ctx, &l.result);
  listDirectory(pattern, takeEntry, &l);
  freeMemory(ctx, pattern);
  dropArgument(ctx, &path);
  dropArgument(ctx, &selection);
  l.result.flags = TEMPORARY;
  return giveResult(result, l.result);
}
