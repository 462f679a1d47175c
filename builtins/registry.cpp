// The built-in function registry and the parse-time call check.
//
// The handlers arrive with the function families; until then every entry has
// a null handler and only the names and argument counts are used (by the
// parser's call check).
#include "builtins/registry.h"

#include <cstdio>
#include <cstdlib>

#include "errors/messages.h"
#include "errors/runtimeerror.h"
#include "frontend/tree.h"
#include "runtime/context.h"
#include "runtime/memory.h"

const BuiltinSpec kMainBuiltins[] = {
    {"ArAppend", nullptr, 2, 20000},
    {"ArConcat", nullptr, 2, 99},
    {"array", nullptr, 1, 2},
    {"asc", nullptr, 1, 1},
    {"chr", nullptr, 1, 1},
    {"contains", nullptr, 2, 2},
    {"containscase", nullptr, 2, 2},
    {"copy", nullptr, 1, 1},
    {"clone", nullptr, 1, 1},
    {"crypt", nullptr, 1, 2},
    {"default", nullptr, 1, 25},
    {"decodeurl", nullptr, 1, 1},
    {"directory", nullptr, 1, 2},
    {"fname", nullptr, 1, 1},
    {"index", nullptr, 2, 3},
    {"indexcase", nullptr, 2, 3},
    {"integer", nullptr, 1, 2},
    {"isnull", nullptr, 1, 1},
    {"isbool", nullptr, 1, 1},
    {"isdecl", nullptr, 1, 1},
    {"isempty", nullptr, 1, 1},
    {"isinteger", nullptr, 1, 1},
    {"isstring", nullptr, 1, 1},
    {"istuple", nullptr, 1, 1},
    {"isreal", nullptr, 1, 1},
    {"left", nullptr, 2, 2},
    {"len", nullptr, 1, 1},
    {"random", nullptr, 0, 0},
    {"readodbcdrv", nullptr, 0, 0},
    {"readodbcdsn", nullptr, 0, 0},
    {"readini", nullptr, 1, 1},
    {"real", nullptr, 1, 1},
    {"resize", nullptr, 2, 3},
    {"right", nullptr, 2, 2},
    {"srandom", nullptr, 1, 1},
    {"subst", nullptr, 3, 3},
    {"substall", nullptr, 3, 3},
    {"substring", nullptr, 3, 3},
    {"tolower", nullptr, 1, 1},
    {"toupper", nullptr, 1, 1},
    {"trim", nullptr, 1, 1},
    {"trimleft", nullptr, 1, 1},
    {"trimright", nullptr, 1, 1},
    {"TuAppField", nullptr, 2, 3},
    {"TuAssign", nullptr, 2, 2},
    {"TuAssField", nullptr, 2, 3},
    {"TuFieldSort", nullptr, 1, 1},
    {"TuSlice", nullptr, 3, 3},
    {"TuDelField", nullptr, 1, 2},
    {"TuInsField", nullptr, 2, 3},
    {"TuMerge", nullptr, 2, 2},
    {"TuName", nullptr, 2, 2},
    {"TuProject", nullptr, 2, 2},
    {"writeini", nullptr, 1, 1},
    {"", nullptr, 0, 0},
};

const BuiltinSpec kRepeatBuiltins[] = {
    {"repeat", nullptr, 2, 2},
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
