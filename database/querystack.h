// The query stack: the open queries of a run with their current rows, the
// current column of a head or column section, and the transaction outcome.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "base/idents.h"
#include "base/value.h"

// At most this many queries are open at once; opening one more ends the run.
constexpr int kMaxOpenQueries = 49;

struct QueryLevel {
  Identifier name;  // the query's name, 0 for an unnamed query
  Value row;        // the cursor's row tuple (a view: the cursor owns it)
};

enum TransactionOutcome : uint8_t { OutcomeNone = 0, OutcomeCommit = 1 };

struct QueryStack {
  uint8_t outcome;         // TransactionOutcome of the run
  bool selectAllowed;      // the database kind of the update tag may act
  int32_t depth;           // open queries; levels[0 .. depth-1]
  Field *currentColumn;    // row field laid out by a head or column section
  QueryLevel levels[kMaxOpenQueries];
};

// The innermost row field of that name: in the innermost level of the given
// query name, or, without a query name, in the first level from the
// innermost outwards whose row has it. Null when there is none. Inline:
// every field reference of a row looks its field up.
inline Field *findQueryField(RequestContext *ctx, Identifier field, Identifier queryName) {
  QueryStack *q = ctx->queries;
  for (int32_t i = q->depth - 1; i >= 0; i--) {
    QueryLevel *l = &q->levels[i];
    if (queryName && l->name != queryName) continue;
    Field *f = l->row.type == TTuple ? findField(l->row.tuple, field) : nullptr;
    // A named lookup takes the innermost level of that name, found or not.
    if (f || queryName) return f;
  }
  return nullptr;
}
// The field a head or column section is laying out, or null.
Field *currentColumnField(RequestContext *ctx);

// Opens a level for a query's row; false when all levels are in use.
bool pushQueryLevel(RequestContext *ctx, Identifier name, Value row);
void popQueryLevel(RequestContext *ctx);

// Marks the run for commit at the end of the page.
void requestCommit(RequestContext *ctx);

void beginQueries(RequestContext *ctx);
void closeQueries(RequestContext *ctx);
