// The built-in function registry and the parse-time call check.
#include "builtins/registry.h"

#include "base/context.h"
#include "base/fixednames.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "builtins/library.h"
#include "frontend/tree.h"
#include "sessions/functions.h"

namespace {

// One row of the table below.
struct BuiltinSpec {
  const char *name;
  BuiltinHandler handler;
  // Both bounds are inclusive, since checkCall reports only a count below minArgs or above
  // maxArgs; a row with 3, 3 such as subst takes exactly three arguments.
  uint16_t minArgs;
  uint16_t maxArgs;
};

// Every built-in function, in the order of their fixed names.
constexpr BuiltinSpec kBuiltinTable[] = {
    {"ArAppend", builtinArAppend, 2, 20000},
    {"ArConcat", builtinArConcat, 2, 99},
    {"array", builtinArray, 1, 2},
    {"asc", builtinAsc, 1, 1},
    {"chr", builtinChr, 1, 1},
    {"contains", builtinContains, 2, 2},
    {"containscase", builtinContainsCase, 2, 2},
    {"copy", builtinCopy, 1, 1},
    {"clone", builtinCopy, 1, 1},
    {"crypt", builtinCrypt, 1, 2},
    {"default", builtinDefault, 1, 25},
    {"decodeurl", builtinDecodeUrl, 1, 1},
    {"directory", builtinDirectory, 1, 2},
    {"fname", builtinFname, 1, 1},
    {"index", builtinIndex, 2, 3},
    {"indexcase", builtinIndexCase, 2, 3},
    {"integer", builtinInteger, 1, 2},
    {"isnull", builtinIsNull, 1, 1},
    {"isbool", builtinIsBool, 1, 1},
    {"isdecl", builtinIsDecl, 1, 1},
    {"isempty", builtinIsEmpty, 1, 1},
    {"isinteger", builtinIsInteger, 1, 1},
    {"isstring", builtinIsString, 1, 1},
    {"istuple", builtinIsTuple, 1, 1},
    {"isreal", builtinIsReal, 1, 1},
    {"left", builtinLeft, 2, 2},
    {"len", builtinLen, 1, 1},
    {"random", builtinRandom, 0, 0},
    {"readodbcdrv", builtinReadOdbcDrv, 0, 0},
    {"readodbcdsn", builtinReadOdbcDsn, 0, 0},
    {"readini", builtinReadIni, 1, 1},
    {"real", builtinReal, 1, 1},
    {"resize", builtinResize, 2, 3},
    {"right", builtinRight, 2, 2},
    {"srandom", builtinSrandom, 1, 1},
    {"subst", builtinSubst, 3, 3},
    {"substall", builtinSubstAll, 3, 3},
    {"substring", builtinSubstring, 3, 3},
    {"tolower", builtinToLower, 1, 1},
    {"toupper", builtinToUpper, 1, 1},
    {"trim", builtinTrim, 1, 1},
    {"trimleft", builtinTrimLeft, 1, 1},
    {"trimright", builtinTrimRight, 1, 1},
    {"TuAppField", builtinTuAppField, 2, 3},
    {"TuAssign", builtinTuAssign, 2, 2},
    {"TuAssField", builtinTuAssField, 2, 3},
    {"TuFieldSort", builtinTuFieldSort, 1, 1},
    {"TuSlice", builtinTuSlice, 3, 3},
    {"TuDelField", builtinTuDelField, 1, 2},
    {"TuInsField", builtinTuInsField, 2, 3},
    {"TuMerge", builtinTuMerge, 2, 2},
    {"TuName", builtinTuName, 2, 2},
    {"TuProject", builtinTuProject, 2, 2},
    {"writeini", builtinWriteIni, 1, 1},
    {"repeat", builtinRepeat, 2, 2},
    {"sessioniOpen", sessioniOpen, 2, 2},
    {"sessioniRead", sessioniRead, 2, 2},
    {"sessioniClose", sessioniClose, 1, 1},
    {"sessioniAbort", sessioniAbort, 0, 0},
    {"sessioniCreate", sessioniCreate, 2, 2},
    {"sessioniDelete", sessioniDelete, 3, 3},
};
// This checks only the number of rows; makeEntries checks their order. Its loop runs to
// kBuiltinNameCount, so it would run past a shorter table and leave out the tail of a longer one.
static_assert(sizeof kBuiltinTable / sizeof kBuiltinTable[0] == kBuiltinNameCount,
              "every fixed built-in name has a row");

// The entries by identifier, made when the program is built; a row whose
// name is not the fixed name of its place stops the build.
struct BuiltinEntries {
  // The index is the identifier minus kFirstBuiltinName, which is also the row's place in
  // kBuiltinTable.
  BuiltinEntry byName[kBuiltinNameCount];
};

consteval BuiltinEntries makeEntries() {
  BuiltinEntries e{};
  for (Identifier i = 0; i < kBuiltinNameCount; i++) {
    const BuiltinSpec &row = kBuiltinTable[i];
    Identifier id = fixedName(row.name);
    // findBuiltin picks an entry by place alone and never compares names, so two swapped rows, say
    // left and len, would give each name the other's handler and argument limits.
    if (id != kFirstBuiltinName + i) fixedNameMissing();
    e.byName[i] = BuiltinEntry{id, row.handler, row.minArgs, row.maxArgs};
  }
  return e;
}

// Not const: the syntax tree holds its entries as plain pointers.
constinit BuiltinEntries entries = makeEntries();

}  // namespace

// Only the random generator's state belongs to the request; the function entries are one static
// table, which no request creates or frees.
void beginBuiltins(RequestContext *ctx) { ctx->builtins = allocRecord<BuiltinRegistry>(ctx); }

void closeBuiltins(RequestContext *ctx) {
  freeMemory(ctx, ctx->builtins);
  // Cleared so that the context keeps no pointer to the freed record.
  ctx->builtins = nullptr;
}

// The result points into the static table, so the caller must not free it, and a change made
// through it would be seen by every later lookup.
BuiltinEntry *findBuiltin(RequestContext *, Identifier name) {
  // For example, kFirstBuiltinName + 2 gives place 2, the entry of array. The wrapped value is
  // huge, so the single comparison below rejects names on both sides of the range.
  Identifier place = name - kFirstBuiltinName;  // wraps around below the range
  return place < kBuiltinNameCount ? &entries.byName[place] : nullptr;
}

Node *checkCall(RequestContext *ctx, Position at, Identifier name, Node *arguments) {
  // An empty argument list is a null pointer and counts as 0, which random accepts.
  unsigned count = 0;
  for (Node *a = arguments; a; a = a->next) count++;
  BuiltinEntry *entry = findBuiltin(ctx, name);
  if (entry) {
    // No row has minArgs above maxArgs, so at most one of these two errors is reported. For index,
    // with 2 and 3, one argument is too few and four are too many.
    if (entry->minArgs > count) reportError(ctx, "Too few parameters for function", SevError, at);
    if (entry->maxArgs < count) reportError(ctx, "Too many parameters for function", SevError, at);
  } else {
    // Tags are looked up only when no built-in has the name, so a built-in wins over a definition
    // of the same name. A definition of another kind than TKdef counts as unknown too.
    DefNode *d = lookupTag(ctx, name);
    if (!d || d->kind != TKdef) reportError(ctx, "Unknown Function ", SevError, at);
  }
  // The entry is null both for a defined tag and for an unknown name; only the reported error
  // tells the two apart.
  return makeCallNode(ctx, at, name, entry, arguments);
}
