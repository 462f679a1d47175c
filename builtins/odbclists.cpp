// readodbcdrv and readodbcdsn: the installed ODBC drivers and the system
// data sources as tuples.
#include <cstring>

#include "base/idents.h"
#include "base/numbertext.h"
#include "builtins/args.h"
#include "builtins/library.h"
#include "builtins/securemode.h"
#include "database/odbclists.h"
#include "platform/registry.h"

namespace {

// The key whose value names are the system data sources.
const char kSystemSourcesKey[] = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";

struct Numbered {
  RequestContext *ctx;
  Value result;     // fields "1", "2", ...
  Value filter;     // Tuple of the names to take, or Null to take all
};

bool listed(Value filter, const char *name) {
  if (filter.type != TTuple) return true;
  for (int32_t i = 0; i < filter.tuple->count; i++)
    if (equalsFolded(textOf(filter.tuple->fields[i].value), name)) return true;
  return false;
}

// Appends the text as the next numbered field when the filter lets it pass.
void takeNumbered(void *closure, const char *text) {
  Numbered *n = static_cast<Numbered *>(closure);
  if (!listed(n->filter, text)) return;
  char number[kIntegerTextSize];
  int length = formatInteger(number, n->result.tuple->count + 1);
  Identifier name = internIdentifier(n->ctx, number, static_cast<size_t>(length));
  Value v = makeString(n->ctx, text, static_cast<int32_t>(strlen(text)));
  v.flags = 0;
  *appendField(n->ctx, n->result, name) = v;
}

bool collectName(void *closure, const char *name, const char *) {
  Numbered *n = static_cast<Numbered *>(closure);
  takeNumbered(n, name);
  return true;
}

Value *answer(Value *result, Numbered *n) {
  n->result.flags = TEMPORARY;
  return giveResult(result, n->result);
}

}  // namespace

// readodbcdrv(): the descriptions of the installed drivers as fields "1",
// "2", ... in the driver manager's order.
Value *builtinReadOdbcDrv(Value *result, RequestContext *ctx, int32_t, Node **) {
  refuseInSecureMode(ctx);
  Numbered n{ctx, kNullValue, kNullValue};
  makeEmptyTuple(ctx, &n.result);
  odbcListDrivers(takeNumbered, &n);
  return answer(result, &n);
}

// readodbcdsn(): the names of the data sources that are system data sources
// (values of the registry's data-source key) as fields "1", "2", ...; user
// data sources are left out.
Value *builtinReadOdbcDsn(Value *result, RequestContext *ctx, int32_t, Node **) {
  refuseInSecureMode(ctx);
  Numbered system{ctx, kNullValue, kNullValue};
  makeEmptyTuple(ctx, &system.result);
  visitRegistryKey(kSystemSourcesKey, collectName, &system);
  Numbered n{ctx, kNullValue, system.result};
  makeEmptyTuple(ctx, &n.result);
  odbcListDataSources(takeNumbered, &n);
  releaseValue(ctx, &system.result);
  return answer(result, &n);
}
