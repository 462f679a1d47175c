// Running <dbquery> with its sections and the update tags.
#include "database/dbtags.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/hooks.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/page.h"
#include "database/database.h"
#include "database/querystack.h"
#include "frontend/tree.h"
#include "interpreter/handover.h"
#include "interpreter/raise.h"
#include "interpreter/scopes.h"
#include "interpreter/statements.h"
#include "interpreter/trace.h"
#include "runtime/variables.h"

namespace {

// A page variable read as a number: an Integer, or a String holding a
// decimal number. False for any other value.
bool readNumberVariable(RequestContext *ctx, Identifier name, long *number) {
  Value v = readVariable(ctx, currentLocals(ctx), name);
  bool ok = true;
  if (v.type == TInteger)
    *number = v.integer;
  else if (v.type == TString)
    *number = v.str.text ? strtol(v.str.text, nullptr, 10) : 0;
  else
    ok = false;
  releaseTemporary(ctx, v);
  return ok;
}

int rowLimit(RequestContext *ctx) {
  long n;
  if (!readNumberVariable(ctx, predefined.srvMax, &n) || n < 1) return kDefaultRowLimit;
  return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
}

int nestLimit(RequestContext *ctx) {
  long n;
  if (!readNumberVariable(ctx, predefined.srvMaxNest, &n)) return kDefaultNestLimit;
  if (n < 1) return 5;
  if (n > 1000) return 1000;
  return static_cast<int>(n);
}

void traceStatement(RequestContext *ctx, const char *what, const char *label, const char *sql) {
  Stream out = ctx->io->out;
  putString(ctx, what, out);
  writeHtmlEscaped(ctx, sql);
  putString(ctx, "<br>\n", out);
  print(ctx, out, "%s%s<br>", label, sql);
}

// Runs a section once per column with that column current. The row's field
// array is read anew for each column: a section may add fields to the row.
int runPerColumn(RequestContext *ctx, Node *section, Value row, int32_t columns) {
  QueryStack *q = ctx->queries;
  for (int32_t i = 0; i < columns && i < row.tuple->count; i++) {
    q->currentColumn = &row.tuple->fields[i];
    int r = runStatements(ctx, section, kNullValue);
    if (r != RunContinue) return r;
  }
  return RunContinue;
}

// The row variable of a named query is a tuple of its own holding copies of
// the current row: the cursor's row views the column buffers, and a page
// storing into one of its fields would free a buffer the next fetch writes.
// Made with the columns' names and Null values.
void makeRowVariable(RequestContext *ctx, Value *cell, Value row) {
  TupleData *r = row.tuple;
  makeTuple(ctx, cell, r->count > 0 ? r->count : 1);
  for (int32_t i = 0; i < r->count; i++) appendField(ctx, *cell, r->fields[i].name);
}

// Stores a column's value into a field of the row variable as storeValue
// does, in less work for the common cases of a row after the first: a
// number over a number is assigned, and a String over a String the field
// owns is copied into that one's storage, resized when its block has too
// little room. Returns the bytes the caller still charges to the budget for
// the copy storeValue would have made (0 when charged here).
inline size_t refreshField(RequestContext *ctx, Value *cell, const Value &v) {
  static_assert(TString == 5 && TTuple == 6, "the types with storage come last");
  if (cell->type < TString && v.type < TString) {
    *cell = v;
    cell->flags = 0;
    return 0;
  }
  if (cell->type != TString || v.type != TString || (v.flags & TEMPORARY) || !cell->str.text ||
      !v.str.text || isSessionStorage(ctx, cell->str.text)) {
    storeValue(ctx, cell, v);
    return 0;
  }
  // The cursor's buffers and the row variable's storage never overlap.
  assert(cell->str.text != v.str.text);
  size_t n = static_cast<size_t>(v.str.length);
  size_t owed = n + 1;
  if (v.str.length > cell->str.length && n + 1 > blockRoom(cell->str.text)) {
    cell->str.text = static_cast<char *>(reallocMemory(ctx, cell->str.text, n + 1));
    owed = 0;
  }
  // Most columns are short: a few moves instead of the call.
  if (n <= kShortText)
    copyShort(cell->str.text, v.str.text, n);
  else
    memcpy(cell->str.text, v.str.text, n);
  cell->str.text[n] = '\0';
  cell->str.length = v.str.length;
  cell->flags = 0;
  return owed;
}

// Copies the current row into the row variable, giving it the row's fields
// again if the page changed them. A name the page took over for another
// value is left alone. *at is where the variable was found last (a hint,
// checked before it is used).
void refreshRowVariable(RequestContext *ctx, Identifier name, Value locals, Value row,
                        int32_t *at) {
  TupleData *l = locals.tuple;
  if (*at >= l->count || l->fields[*at].name != name) {
    Field *found = findField(l, name);
    if (!found) return;
    *at = static_cast<int32_t>(found - l->fields);
  }
  Value *cell = &l->fields[*at].value;
  if (cell->type != TTuple) return;
  TupleData *t = cell->tuple;
  TupleData *r = row.tuple;
  if (t->count > r->count) deleteFields(ctx, *cell, &t->fields[r->count], t->count - r->count);
  while (t->count < r->count) appendField(ctx, *cell, 0);
  // Nothing below resizes either field array. The copies of the row are
  // charged together, before any of the row's output, as the memory limit
  // would have stopped the run at the same row.
  Field *to = t->fields;
  const Field *from = r->fields;
  int32_t count = r->count;
  size_t owed = 0;
  for (int32_t i = 0; i < count; i++) {
    to[i].name = from[i].name;
    owed += refreshField(ctx, &to[i].value, from[i].value);
  }
  if (owed) chargeMemory(ctx, owed);
}

// A section of the row loop, as runStatements runs it: a section the query
// does not have, met on every row, only clears the position here.
inline int runSection(RequestContext *ctx, Node *section) {
  if (!section) {
    ctx->page->position = NoPosition;
    return RunContinue;
  }
  return runStatements(ctx, section, kNullValue);
}

// The row loop: lays out at most `limit` rows and returns the first non-zero
// result code of a section.
int layOutRows(RequestContext *ctx, QueryNode *n, Cursor *cursor, Value row, Value locals,
               int limit) {
  int32_t columns = cursor->columnCount;
  int rows = 0;
  int r = RunContinue;
  int32_t variableAt = 0;
  while (rows < limit) {
    bool fetched = fetchRow(ctx, cursor, &cursor->row);
    if (databaseStatus(ctx) != DbOk) databaseErrorPage(ctx, "Get Next", nodePosition(n));
    if (!fetched) break;
    if (n->queryName) refreshRowVariable(ctx, n->queryName, locals, row, &variableAt);
    if (rows == 0) {
      if ((r = runSection(ctx, n->top))) return r;
      if (n->head && (r = runPerColumn(ctx, n->head, row, columns))) return r;
      if ((r = runSection(ctx, n->body))) return r;
    } else if ((r = runSection(ctx, n->sep))) {
      return r;
    }
    rows++;
    if ((r = runSection(ctx, n->rowbegin))) return r;
    if (n->column && (r = runPerColumn(ctx, n->column, row, columns))) return r;
    if ((r = runSection(ctx, n->rowend))) return r;
  }
  ctx->queries->currentColumn = nullptr;
  return runStatements(ctx, rows ? n->foot : n->empty, kNullValue);
}

}  // namespace

int runQueryTag(RequestContext *ctx, Node *node, Value) {
  assert(node->kind == TKquery);
  QueryNode *n = static_cast<QueryNode *>(node);
  QueryStack *q = ctx->queries;
  Position at = nodePosition(n);
  char sql[kStatementTextSize + 1];
  renderWhole(ctx, sql, kStatementTextSize, n->queryText, kNullValue, kStatementTooLong, at);
  int limit = rowLimit(ctx);
  if (nestLimit(ctx) < q->depth) return RunContinue;
  if (q->depth >= kMaxOpenQueries) {
    // Said on standard error as well: the page may be lost inside markup.
    fputs("query stack overflow\n", stderr);
    raiseError(ctx, "query stack overflow", at);
  }
  if (isTracing(ctx)) traceStatement(ctx, "Perform Select: ", "Query : ", sql);

  Cursor *cursor = executeQuery(ctx, sql, limit);
  if (databaseStatus(ctx) != DbOk || !cursor) databaseErrorPage(ctx, sql, at);
  Value *described = describeQuery(ctx, cursor);
  if (databaseStatus(ctx) != DbOk || !described) databaseErrorPage(ctx, sql, at);
  Value row = cursor->row;
  assert(row.type == TTuple);

  // The page reads the current row as name.column.
  Value locals = currentLocals(ctx);
  if (n->queryName) {
    if (findField(locals.tuple, n->queryName))
      raiseError(ctx, "Queryname already used as variable name", at);
    makeRowVariable(ctx, appendField(ctx, locals, n->queryName), row);
  }
  bool pushed = pushQueryLevel(ctx, n->queryName, row);
  assert(pushed);
  (void)pushed;

  int r = layOutRows(ctx, n, cursor, row, locals, limit);
  if (r == RunBreak) r = RunContinue;
  q->currentColumn = nullptr;

  closeQuery(ctx, cursor);
  if (databaseStatus(ctx) != DbOk) databaseErrorPage(ctx, "Close Query", at);
  popQueryLevel(ctx);
  if (n->queryName) deleteFieldByName(ctx, locals, n->queryName);
  return r;
}

void runUpdateTag(RequestContext *ctx, Node *node, Value) {
  BodyNode *n = static_cast<BodyNode *>(node);
  Position at = nodePosition(n);
  QueryStack *q = ctx->queries;
  Value parameters;
  makeEmptyTuple(ctx, &parameters);
  char sql[kStatementTextSize + 1];
  renderWhole(ctx, sql, kStatementTextSize, n->body, parameters, kStatementTooLong, at);
  switch (n->kind) {
    case TKstamp:
      requestCommit(ctx);
      break;
    case TKdatabase:
      if (!q->selectAllowed) break;
      selectDatabase(ctx, sql);
      if (databaseStatus(ctx) != DbOk) databaseErrorPage(ctx, "Select Database", at);
      break;
    default:
      assert(n->kind == TKupdate);
      requireWriteAccess(ctx);
      if (isTracing(ctx)) traceStatement(ctx, "Perform Update: ", "Update : ", sql);
      updateDatabase(ctx, sql, parameters);
      if (databaseStatus(ctx) != DbOk) databaseErrorPage(ctx, sql, at);
      requestCommit(ctx);
  }
  // The bound values are copies the parameter fields own.
  releaseValue(ctx, &parameters);
}
