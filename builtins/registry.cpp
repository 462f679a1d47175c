// The built-in function registry and the parse-time call check.
#include "builtins/registry.h"

#include <cstdio>
#include <cstdlib>

#include "base/context.h"
#include "base/memory.h"
#include "base/messagelist.h"
#include "builtins/library.h"
#include "frontend/tree.h"

const BuiltinSpec kMainBuiltins[] = {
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
    {"", nullptr, 0, 0},
};

const BuiltinSpec kRepeatBuiltins[] = {
    {"repeat", builtinRepeat, 2, 2},
    {"", nullptr, 0, 0},
};

void beginBuiltins(RequestContext *ctx) {
  ctx->builtins = allocRecord<BuiltinRegistry>(ctx);
  registerBuiltinTable(ctx, kMainBuiltins);
  registerBuiltinTable(ctx, kRepeatBuiltins);
}

void closeBuiltins(RequestContext *ctx) {
  // The entries go with the request's memory; only the head record is ours.
  freeMemory(ctx, ctx->builtins);
  ctx->builtins = nullptr;
}

void registerBuiltinTable(RequestContext *ctx, const BuiltinSpec *table) {
  for (const BuiltinSpec *row = table; row->name[0]; row++)
    registerBuiltin(ctx, row->name, row->handler, row->minArgs, row->maxArgs);
}

void registerBuiltin(RequestContext *ctx, const char *name, BuiltinHandler handler,
                     unsigned least, unsigned greatest) {
  Identifier id = internName(ctx, name);
  if (findBuiltin(ctx, id)) {
    // A table error of the program itself, not of a page: no page, no log.
    fprintf(stderr, "Function %s registered twice\n", name);
    abort();
  }
  BuiltinEntry *e = allocRecord<BuiltinEntry>(ctx);
  e->name = id;
  e->handler = handler;
  e->minArgs = static_cast<uint16_t>(least);
  e->maxArgs = static_cast<uint16_t>(greatest);
  e->next = ctx->builtins->head;
  ctx->builtins->head = e;
}

BuiltinEntry *findBuiltin(RequestContext *ctx, Identifier name) {
  for (BuiltinEntry *e = ctx->builtins->head; e; e = e->next)
    if (e->name == name) return e;
  return nullptr;
}

Node *checkCall(RequestContext *ctx, Position at, Identifier name, Node *arguments) {
  unsigned count = 0;
  for (Node *a = arguments; a; a = a->next) count++;
  BuiltinEntry *entry = findBuiltin(ctx, name);
  if (entry) {
    if (entry->minArgs > count) reportError(ctx, "Too few parameters for function", SevError, at);
    if (entry->maxArgs < count) reportError(ctx, "Too many parameters for function", SevError, at);
  } else {
    DefNode *d = lookupTag(ctx, name);
    if (!d || d->kind != TKdef) reportError(ctx, "Unknown Function ", SevError, at);
  }
  return makeCallNode(ctx, at, name, entry, arguments);
}
