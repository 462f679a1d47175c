// The open queries of a run, their fields and the transaction outcome.
#include "database/querystack.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "interpreter/handover.h"
#include "runtime/config.h"

void beginQueries(RequestContext *ctx) { ctx->queries = allocRecord<QueryStack>(ctx); }

// The levels only view rows owned by cursors, so nothing else goes with it.
void closeQueries(RequestContext *ctx) {
  freeMemory(ctx, ctx->queries);
  ctx->queries = nullptr;
}

Field *currentColumnField(RequestContext *ctx) { return ctx->queries->currentColumn; }

bool pushQueryLevel(RequestContext *ctx, Identifier name, Value row) {
  QueryStack *q = ctx->queries;
  if (q->depth >= kMaxOpenQueries) return false;
  q->levels[q->depth].name = name;
  q->levels[q->depth].row = row;
  q->depth++;
  return true;
}

void popQueryLevel(RequestContext *ctx) {
  QueryStack *q = ctx->queries;
  assert(q->depth > 0);
  q->depth--;
  q->levels[q->depth].row = kNullValue;
}

void requestCommit(RequestContext *ctx) { ctx->queries->outcome = OutcomeCommit; }

// A page may name the database it works in (the database kind of the update
// tag) only when the settings leave the choice to it with a dbname of "*".
void clearTransactionOutcome(RequestContext *ctx) {
  QueryStack *q = ctx->queries;
  q->outcome = OutcomeNone;
  const char *dbname = configText(ctx->io->config, CfgDbName);
  q->selectAllowed = dbname && strcmp(dbname, "*") == 0;
}

bool commitRequested(RequestContext *ctx) { return ctx->queries->outcome == OutcomeCommit; }

Value currentColumnName(RequestContext *ctx) {
  Field *f = ctx->queries->currentColumn;
  if (!f || !f->name) return kNullValue;
  const char *name = identifierText(ctx, f->name);
  return makeString(ctx, name, static_cast<int32_t>(strlen(name)));
}

// A String is handed out as a copy: the field views a column buffer that the
// next fetch overwrites, and server variables belong to their reader.
Value currentColumnValue(RequestContext *ctx) {
  Field *f = ctx->queries->currentColumn;
  if (!f) return kNullValue;
  if (f->value.type == TString && f->value.str.text)
    return makeString(ctx, f->value.str.text, f->value.str.length);
  return f->value;
}
