// The ODBC layer: one environment and one connection per run, a pool of
// statement slots on that connection, result columns read into a row tuple,
// page values bound as statement parameters, and the text of the last error.
//
// Ownership of a cursor's row: the cursor holds one reference to the row
// body; its String fields are views of the column buffers, which belong to
// the column bindings. Closing the cursor turns those fields into Null before
// it drops its reference, so that whoever else still shares the body (a page
// variable named after the query) can release it without touching a buffer.
#include "database/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/idents.h"
#include "base/memory.h"
#include "database/sqlitemode.h"

static_assert(sizeof(SQLINTEGER) == sizeof(int32_t), "SQL_C_LONG must be a 32-bit integer");
static_assert(sizeof(SQLDOUBLE) == sizeof(double), "SQL_C_DOUBLE must be a double");
static_assert(sizeof(SQLLEN) == sizeof(long), "a column indicator is an SQLLEN");

enum SlotKind { SlotConnection = 0, SlotQuery = 1, SlotUpdate = 2 };

// One statement handle on the connection. A slot without a statement is free.
struct StatementSlot {
  StatementSlot *next;
  SQLHDBC connection;
  SQLHSTMT statement;  // SQL_NULL_HSTMT while the slot is free
  int kind;            // SlotKind of the last use
  Cursor *cursor;      // the open query on the statement, or null
};

struct OdbcState {
  SQLHENV environment;
  SQLHDBC connection;         // the run's connection, or null
  SQLHDBC currentConnection;  // handles of the last operation, for the error text
  SQLHSTMT currentStatement;
  char *dataSource;           // charged copies of the connect arguments
  char *user;
  char *password;
  bool autocommit;
  int isolation;                    // 0-5 as in the settings file
  bool connected;                   // SQLConnect succeeded, no disconnect since
  uint16_t describeParamSupported;  // the driver offers SQLDescribeParam
  bool getDataAsked;                // getDataExtensions holds the driver's answer
  SQLUINTEGER getDataExtensions;    // SQL_GETDATA_EXTENSIONS of the connection
  bool numbersAsText;               // the driver is the SQLite one: see bindColumn
  int16_t lastResult;               // return code of the last ODBC call
  StatementSlot *slots;             // most recently created first
};

// Column sizes from here on are fetched in two steps through a small buffer.
static constexpr SQLULEN kLongColumn = 32768;
static constexpr int32_t kLongColumnBuffer = 10;
static constexpr SQLSMALLINT kNameBuffer = 1024;
static constexpr SQLSMALLINT kMessageBuffer = 512;
// The versioning isolation level of ODBC 2 drivers; newer headers omit it.
static constexpr SQLULEN kTxnVersioning = 0x00000010;

// Records an ODBC return code; true unless it is SQL_ERROR.
static bool noteResult(OdbcState *st, SQLRETURN rc) {
  st->lastResult = rc;
  return rc != SQL_ERROR;
}

static bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

static char *copyArgument(RequestContext *ctx, const char *text) {
  return copyString(ctx, text ? text : "");
}

// Frees the copies of the connect arguments.
static void releaseArguments(RequestContext *ctx, OdbcState *st) {
  freeMemory(ctx, st->dataSource);
  freeMemory(ctx, st->user);
  freeMemory(ctx, st->password);
  st->dataSource = st->user = st->password = nullptr;
}

// Drops the cursor's row and column buffers; the cursor record stays.
static void releaseDescription(RequestContext *ctx, Cursor *cursor) {
  if (cursor->row.type == TTuple) {
    TupleData *t = cursor->row.tuple;
    // Fields that still view a column buffer must not free it on release.
    for (int32_t i = 0; i < cursor->columnCount && i < t->count; i++) {
      Value *v = &t->fields[i].value;
      if (v->type == TString && v->str.text && v->str.text == cursor->columns[i].buffer)
        *v = kNullValue;
    }
    releaseValue(ctx, &cursor->row);
  }
  cursor->row = kNullValue;
  // The statement must not write into buffers that are given back.
  StatementSlot *slot = cursor->slot;
  if (slot && slot->cursor == cursor && slot->statement && cursor->columnCount > 0)
    SQLFreeStmt(slot->statement, SQL_UNBIND);
  for (int32_t i = 0; i < cursor->columnCount; i++) freeMemory(ctx, cursor->columns[i].buffer);
  freeMemory(ctx, cursor->columns);
  cursor->columns = nullptr;
  cursor->columnCount = 0;
}

static void releaseCursor(RequestContext *ctx, Cursor *cursor) {
  releaseDescription(ctx, cursor);
  freeMemory(ctx, cursor);
}

// Drops every statement, then the connection and the environment. Open
// cursors are detached (ownCursors false: their holders still close them) or
// released with the rest (ownCursors true: nobody is left to close them).
// Calls nothing that prints or allocates request memory.
static void releaseHandles(RequestContext *ctx, OdbcState *st, bool ownCursors) {
  SQLRETURN rc = SQL_SUCCESS;
  for (StatementSlot *s = st->slots; s;) {
    StatementSlot *next = s->next;
    if (s->cursor) {
      s->cursor->slot = nullptr;
      if (ownCursors) releaseCursor(ctx, s->cursor);
    }
    if (s->statement) SQLFreeStmt(s->statement, SQL_DROP);
    freeMemory(ctx, s);
    s = next;
  }
  st->slots = nullptr;
  if (st->connection) {
    if (st->connected) {
      rc = SQLDisconnect(st->connection);
      if (rc == SQL_ERROR) {
        // Drivers refuse to leave an open transaction. The connection goes
        // away either way and its uncommitted work with it, as it would when
        // the process ended.
        SQLTransact(st->environment, st->connection, SQL_ROLLBACK);
        rc = SQLDisconnect(st->connection);
      }
    }
    SQLFreeConnect(st->connection);
  }
  if (st->environment) SQLFreeEnv(st->environment);
  st->environment = SQL_NULL_HENV;
  st->connection = st->currentConnection = SQL_NULL_HDBC;
  st->currentStatement = SQL_NULL_HSTMT;
  st->connected = false;
  st->describeParamSupported = 0;
  st->getDataAsked = false;
  st->lastResult = rc;
}

// A slot with a new statement of the given kind, or null when the statement
// cannot be allocated. Free slots are reused before a new one is created.
static StatementSlot *takeSlot(RequestContext *ctx, OdbcState *st, int kind) {
  assert(kind == SlotQuery || kind == SlotUpdate);
  if (!st->connection) return nullptr;
  StatementSlot *slot = st->slots;
  while (slot && slot->statement) slot = slot->next;
  if (!slot) {
    slot = allocRecord<StatementSlot>(ctx);
    slot->connection = st->connection;
    slot->next = st->slots;
    st->slots = slot;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocStmt(slot->connection, &stmt);
  st->lastResult = rc;
  st->currentConnection = slot->connection;
  st->currentStatement = SQL_NULL_HSTMT;
  if (!succeeded(rc)) return nullptr;
  slot->statement = stmt;
  slot->kind = kind;
  slot->cursor = nullptr;
  st->currentStatement = stmt;
  return slot;
}

// Drops the slot's statement and makes the slot free. A statement that the
// driver refuses to drop stays in the slot and current, so that its
// diagnostic can be read.
static void freeSlot(OdbcState *st, StatementSlot *slot) {
  SQLHSTMT stmt = slot->statement;
  slot->cursor = nullptr;
  if (!stmt) return;
  if (!noteResult(st, SQLFreeStmt(stmt, SQL_DROP))) return;
  slot->statement = SQL_NULL_HSTMT;
  if (st->currentStatement == stmt) st->currentStatement = SQL_NULL_HSTMT;
}

// The isolation option value of a settings level, or 0 for the default.
static SQLULEN isolationOption(int level) {
  switch (level) {
    case 1: return SQL_TXN_READ_UNCOMMITTED;
    case 2: return SQL_TXN_READ_COMMITTED;
    case 3: return SQL_TXN_REPEATABLE_READ;
    case 4: return SQL_TXN_SERIALIZABLE;
    case 5: return kTxnVersioning;
    default: return 0;
  }
}

// Opens the connection with the stored arguments and applies the options.
// The first failing call ends the opening; its handle stays current.
static bool openConnection(RequestContext *ctx, OdbcState *st) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!noteResult(st, SQLAllocConnect(st->environment, &dbc)) || !dbc) return false;
  st->connection = st->currentConnection = dbc;
  st->currentStatement = SQL_NULL_HSTMT;

  // The connection slot has no statement: the first query takes it.
  StatementSlot *slot = allocRecord<StatementSlot>(ctx);
  slot->connection = dbc;
  slot->kind = SlotConnection;
  slot->next = st->slots;
  st->slots = slot;

  SQLRETURN rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR *>(st->dataSource), SQL_NTS,
                            reinterpret_cast<SQLCHAR *>(st->user), SQL_NTS,
                            reinterpret_cast<SQLCHAR *>(st->password), SQL_NTS);
  if (!noteResult(st, rc)) return false;
  st->connected = true;
  if (!noteResult(st, SQLSetConnectOption(dbc, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC))) return false;
  SQLULEN commit = st->autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  if (!noteResult(st, SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, commit))) return false;
  SQLULEN isolation = isolationOption(st->isolation);
  if (isolation && !noteResult(st, SQLSetConnectOption(dbc, SQL_TXN_ISOLATION, isolation)))
    return false;
  return true;
}

// The module's state, emptied for a new connection: made on first use, a
// state left by an earlier connection is emptied and reused.
static OdbcState *emptyState(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st) return ctx->odbc = allocRecord<OdbcState>(ctx);
  releaseArguments(ctx, st);
  releaseHandles(ctx, st, false);
  return st;
}

// Connects to the data source. Creates the state on first use; a state left
// by an earlier connection is emptied and reused.
void odbcConnect(RequestContext *ctx, const char *dataSource, const char *user,
                 const char *password, bool autocommit, int isolation) {
  OdbcState *st = emptyState(ctx);
  st->dataSource = copyArgument(ctx, dataSource);
  st->user = copyArgument(ctx, user);
  st->password = copyArgument(ctx, password);
  st->autocommit = autocommit;
  st->isolation = isolation;

  prepareSqlite();
  SQLHENV env = SQL_NULL_HENV;
  if (!noteResult(st, SQLAllocEnv(&env)) || !env) return;
  st->environment = env;
  if (!openConnection(ctx, st)) return;

  // Asked for information only: its return code does not replace the
  // connect's, and a driver that cannot answer simply does not describe.
  SQLUSMALLINT supported = SQL_FALSE;
  if (succeeded(SQLGetFunctions(st->connection, SQL_API_SQLDESCRIBEPARAM, &supported)))
    st->describeParamSupported = supported ? 1 : 0;
}

// Closes the connection and empties the state; the record itself stays until
// the context is closed. Cursors still open become detached: closing them
// later only releases their memory.
void odbcDisconnect(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st) return;
  releaseArguments(ctx, st);
  releaseHandles(ctx, st, false);
}

struct KeptConnection {
  SQLHENV environment;
  SQLHDBC connection;
  char *dataSource;  // malloc'd: the connection outlives the request
  char *user;
  char *password;
  bool autocommit;
  int isolation;
  uint16_t describeParamSupported;
  bool getDataAsked;              // the driver's answer below, once asked
  SQLUINTEGER getDataExtensions;  // is the connection's: no need to ask again
  bool numbersAsText;
};

// A malloc'd copy, or null.
static char *keptCopy(const char *s) {
  size_t n = strlen(s) + 1;
  char *c = static_cast<char *>(malloc(n));
  if (c) memcpy(c, s, n);
  return c;
}

static void freeKept(KeptConnection *k) {
  free(k->dataSource);
  free(k->user);
  free(k->password);
  free(k);
}

// True unless the driver says the connection is gone; a driver that cannot
// tell counts as alive.
static bool connectionAlive(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return !succeeded(rc) || dead != SQL_CD_TRUE;
}

KeptConnection *odbcKeep(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st || !st->connected || !connectionAlive(st->connection)) return nullptr;
  auto *k = static_cast<KeptConnection *>(calloc(1, sizeof(KeptConnection)));
  if (!k) return nullptr;
  k->dataSource = keptCopy(st->dataSource);
  k->user = keptCopy(st->user);
  k->password = keptCopy(st->password);
  // Statements first: a driver may refuse to end a transaction that still
  // has a cursor open on it.
  for (StatementSlot *s = st->slots; s;) {
    StatementSlot *next = s->next;
    if (s->cursor) {
      s->cursor->slot = nullptr;
      releaseCursor(ctx, s->cursor);
    }
    if (s->statement) SQLFreeStmt(s->statement, SQL_DROP);
    freeMemory(ctx, s);
    s = next;
  }
  st->slots = nullptr;
  bool rolledBack = succeeded(SQLEndTran(SQL_HANDLE_DBC, st->connection, SQL_ROLLBACK));
  if (!k->dataSource || !k->user || !k->password || !rolledBack ||
      !connectionAlive(st->connection)) {
    freeKept(k);
    return nullptr;
  }
  k->environment = st->environment;
  k->connection = st->connection;
  k->autocommit = st->autocommit;
  k->isolation = st->isolation;
  k->describeParamSupported = st->describeParamSupported;
  k->getDataAsked = st->getDataAsked;
  k->getDataExtensions = st->getDataExtensions;
  k->numbersAsText = st->numbersAsText;
  st->environment = SQL_NULL_HENV;
  st->connection = st->currentConnection = SQL_NULL_HDBC;
  st->currentStatement = SQL_NULL_HSTMT;
  st->connected = false;
  releaseArguments(ctx, st);
  return k;
}

bool odbcKeptMatches(const KeptConnection *k, const char *dataSource, const char *user,
                     const char *password, bool autocommit, int isolation) {
  return strcmp(k->dataSource, dataSource ? dataSource : "") == 0 &&
         strcmp(k->user, user ? user : "") == 0 &&
         strcmp(k->password, password ? password : "") == 0 && k->autocommit == autocommit &&
         k->isolation == isolation;
}

bool odbcResume(RequestContext *ctx, KeptConnection *k) {
  if (!connectionAlive(k->connection)) return false;
  OdbcState *st = emptyState(ctx);
  st->dataSource = copyArgument(ctx, k->dataSource);
  st->user = copyArgument(ctx, k->user);
  st->password = copyArgument(ctx, k->password);
  st->autocommit = k->autocommit;
  st->isolation = k->isolation;
  st->describeParamSupported = k->describeParamSupported;
  st->getDataAsked = k->getDataAsked;
  st->getDataExtensions = k->getDataExtensions;
  st->numbersAsText = k->numbersAsText;
  st->environment = k->environment;
  st->connection = st->currentConnection = k->connection;
  st->currentStatement = SQL_NULL_HSTMT;
  st->connected = true;
  st->lastResult = SQL_SUCCESS;
  // The connection slot has no statement: the first query takes it.
  StatementSlot *slot = allocRecord<StatementSlot>(ctx);
  slot->connection = k->connection;
  slot->kind = SlotConnection;
  slot->next = st->slots;
  st->slots = slot;
  freeKept(k);
  return true;
}

void odbcDropKept(KeptConnection *k) {
  if (!k) return;
  if (SQLDisconnect(k->connection) == SQL_ERROR) {
    SQLEndTran(SQL_HANDLE_DBC, k->connection, SQL_ROLLBACK);
    SQLDisconnect(k->connection);
  }
  SQLFreeConnect(k->connection);
  SQLFreeEnv(k->environment);
  freeKept(k);
}

// ODBC chooses the database through the data source: any name is accepted.
void odbcSelectDatabase(RequestContext *ctx, const char *name) {
  OdbcState *st = ctx->odbc;
  if (st) st->lastResult = SQL_SUCCESS;
}

// Commits the work of every connection of the environment.
void odbcCommit(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st) return;
  st->currentStatement = SQL_NULL_HSTMT;
  noteResult(st, SQLTransact(st->environment, SQL_NULL_HDBC, SQL_COMMIT));
}

// Runs the query on a statement of its own. The cursor exists even when the
// execution failed, so that the caller can read the status and close it.
Cursor *odbcExecute(RequestContext *ctx, const char *sql, int32_t maxRows) {
  OdbcState *st = ctx->odbc;
  if (!st) return nullptr;
  StatementSlot *slot = takeSlot(ctx, st, SlotQuery);
  if (!slot) return nullptr;
  // Only a saving: the caller stops after maxRows rows anyway, so a driver
  // that refuses the limit changes nothing and its answer leaves the status.
  if (maxRows > 0)
    SQLSetStmtAttr(slot->statement, SQL_ATTR_MAX_ROWS,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), 0);
  if (!sql) sql = "";
  size_t n = strlen(sql);
  SQLINTEGER length = n > INT32_MAX ? INT32_MAX : static_cast<SQLINTEGER>(n);
  noteResult(st, SQLExecDirect(slot->statement,
                               reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)), length));
  Cursor *cursor = allocRecord<Cursor>(ctx);
  cursor->slot = slot;
  cursor->row = kNullValue;
  slot->cursor = cursor;
  return cursor;
}

// The page type of an ODBC column type.
static uint16_t columnType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_BIT: return TBoolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return TInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return TReal;
    default: return TString;
  }
}

// The C type a column is read as.
static SQLSMALLINT cType(uint16_t type) {
  switch (type) {
    case TInteger: return SQL_C_LONG;
    case TReal: return SQL_C_DOUBLE;
    case TBoolean: return SQL_C_BIT;
    default: return SQL_C_CHAR;
  }
}

// Binds a String column to its buffer, another to its scalar. The SQLite
// driver holds every value as text and converts it with strtol or strtod
// when asked for a number: from it a number column is fetched as its text
// (asText), whose plain forms numberFromText reads for less. psqlODBC is the
// other way round, its character conversion costing more than its number
// conversion, and so is every other driver taken to be.
static bool bindColumn(SQLHSTMT stmt, SQLUSMALLINT column, ColumnBinding *b) {
  SQLLEN *indicator = reinterpret_cast<SQLLEN *>(&b->indicator);
  if (b->type == TString)
    return succeeded(SQLBindCol(stmt, column, SQL_C_CHAR, b->buffer, b->bufferSize, indicator));
  if (b->asText)
    return succeeded(SQLBindCol(stmt, column, SQL_C_CHAR, b->scalar.text, sizeof b->scalar.text,
                                indicator));
  return succeeded(SQLBindCol(stmt, column, cType(b->type), &b->scalar, sizeof b->scalar,
                              indicator));
}

// True when the connection's driver is the SQLite one: its file name says so.
static bool isSqliteDriver(SQLHDBC connection) {
  char name[256];
  SQLSMALLINT length = 0;
  if (!succeeded(SQLGetInfo(connection, SQL_DRIVER_NAME, name, sizeof name, &length)))
    return false;
  name[sizeof name - 1] = '\0';
  return strcasestr(name, "sqlite") != nullptr;
}

// Binds the columns that the fetch can fill, so that a row costs the driver
// one call instead of one per column. Only where the driver lets a bound
// column be read again through SQLGetData (a value longer than its buffer is
// then read whole): long columns stay unbound and are read after the fetch,
// and unless the driver reads unbound columns in any place, binding stops at
// the first of them.
static void bindColumns(OdbcState *st, Cursor *cursor, SQLHSTMT stmt) {
  if (!st->getDataAsked) {
    SQLUINTEGER ext = 0;
    if (!succeeded(SQLGetInfo(cursor->slot->connection, SQL_GETDATA_EXTENSIONS, &ext, sizeof ext,
                              nullptr)))
      ext = 0;
    st->getDataExtensions = ext;
    st->numbersAsText = isSqliteDriver(cursor->slot->connection);
    st->getDataAsked = true;
  }
  if (!(st->getDataExtensions & SQL_GD_BOUND)) return;
  bool anyColumn = st->getDataExtensions & SQL_GD_ANY_COLUMN;
  for (int32_t i = 0; i < cursor->columnCount; i++) {
    ColumnBinding *b = &cursor->columns[i];
    bool longColumn = b->type == TString && b->bufferSize == kLongColumnBuffer;
    b->asText = st->numbersAsText && (b->type == TInteger || b->type == TReal);
    if (!longColumn) b->bound = bindColumn(stmt, static_cast<SQLUSMALLINT>(i + 1), b);
    if (!b->bound && !anyColumn) return;
  }
}

// Describes the result columns: the row tuple gets one field per column,
// named after it, and every String column its buffer. A description made
// before is replaced. Null when a column cannot be described; the part
// described so far stays with the cursor until it is closed.
Value *odbcDescribe(RequestContext *ctx, Cursor *cursor) {
  OdbcState *st = ctx->odbc;
  if (!st || !cursor || !cursor->slot) return nullptr;
  SQLHSTMT stmt = cursor->slot->statement;
  st->currentConnection = cursor->slot->connection;
  st->currentStatement = stmt;
  SQLSMALLINT n = 0;
  if (!noteResult(st, SQLNumResultCols(stmt, &n))) return nullptr;
  if (n < 0) n = 0;

  releaseDescription(ctx, cursor);
  cursor->columns = allocArray<ColumnBinding>(ctx, static_cast<size_t>(n));
  for (SQLSMALLINT i = 0; i < n; i++) {
    cursor->columns[i] = ColumnBinding{};
    cursor->columns[i].type = TNull;
  }
  cursor->columnCount = n;
  // The row becomes a tuple only once its body exists: the allocation may
  // end the request, and the context's close then releases the row.
  TupleData *row = newTupleData(ctx, n, n);
  cursor->row = kNullValue;
  cursor->row.type = TTuple;
  cursor->row.tuple = row;
  Field *fields = row->fields;
  for (SQLSMALLINT i = 0; i < n; i++) fields[i] = Field{0, kNullValue};

  for (SQLSMALLINT i = 0; i < n; i++) {
    SQLCHAR name[kNameBuffer];
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i + 1), name, kNameBuffer,
                                  &nameLength, &sqlType, &size, &digits, &nullable);
    st->lastResult = rc;
    if (!succeeded(rc)) return nullptr;
    // A truncated name is reported with its full length.
    if (nameLength < 0) nameLength = 0;
    if (nameLength > kNameBuffer - 1) nameLength = kNameBuffer - 1;
    fields[i].name = internIdentifier(ctx, reinterpret_cast<char *>(name),
                                      static_cast<size_t>(nameLength));
    ColumnBinding *b = &cursor->columns[i];
    b->type = columnType(sqlType);
    if (b->type != TString) continue;
    b->bufferSize = size < kLongColumn ? static_cast<int32_t>(size) + 1 : kLongColumnBuffer;
    b->buffer = static_cast<char *>(allocMemory(ctx, static_cast<size_t>(b->bufferSize)));
    b->buffer[0] = '\0';
    fields[i].value = makeStringView(b->buffer, 0);
  }
  bindColumns(st, cursor, stmt);
  return &cursor->row;
}

// Reads a character column into its buffer, growing the buffer when the
// driver reports that the value did not fit: the part read is kept and the
// rest is read behind it. Leaves the column's value in *field.
static bool readStringColumn(RequestContext *ctx, OdbcState *st, SQLHSTMT stmt,
                             SQLUSMALLINT column, ColumnBinding *b, Value *field) {
  size_t have = 0;  // bytes of the value already in the buffer
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, b->buffer, b->bufferSize, &ind);
  for (;;) {
    st->lastResult = rc;
    if (rc == SQL_ERROR) {
      *field = kNullValue;
      return false;
    }
    if (ind == SQL_NULL_DATA) {
      *field = kNullValue;
      return true;
    }
    // No data left means nothing was added by this call.
    if (rc == SQL_NO_DATA) ind = 0;
    size_t room = static_cast<size_t>(b->bufferSize) - have;  // this call's capacity
    bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                     (ind == SQL_NO_TOTAL || (ind >= 0 && static_cast<size_t>(ind) >= room));
    if (!truncated || b->bufferSize >= INT32_MAX) break;

    // The indicator counts from where this call started; a driver that does
    // not know the total makes the buffer grow by doubling.
    size_t total = ind == SQL_NO_TOTAL ? 2 * static_cast<size_t>(b->bufferSize)
                                       : have + static_cast<size_t>(ind);
    have += room - 1;
    if (total < have + 1) total = have + 1;
    if (total > INT32_MAX - 1) total = INT32_MAX - 1;
    char *grown = static_cast<char *>(allocMemory(ctx, total + 1));
    memcpy(grown, b->buffer, have);
    grown[have] = '\0';
    freeMemory(ctx, b->buffer);
    b->buffer = grown;
    b->bufferSize = static_cast<int32_t>(total + 1);
    rc = SQLGetData(stmt, column, SQL_C_CHAR, b->buffer + have,
                    static_cast<SQLLEN>(b->bufferSize - have), &ind);
  }
  size_t length = have + (ind > 0 ? static_cast<size_t>(ind) : 0);
  if (length > static_cast<size_t>(b->bufferSize) - 1) length = static_cast<size_t>(b->bufferSize) - 1;
  b->buffer[length] = '\0';
  *field = makeStringView(b->buffer, static_cast<int32_t>(length));
  return true;
}

// Reads one column of the current row into *field by the column's type.
static bool readColumn(RequestContext *ctx, OdbcState *st, SQLHSTMT stmt, SQLUSMALLINT column,
                       ColumnBinding *b, Value *field) {
  SQLLEN ind = 0;
  SQLRETURN rc;
  switch (b->type) {
    case TInteger: {
      SQLINTEGER i = 0;
      rc = SQLGetData(stmt, column, SQL_C_LONG, &i, sizeof i, &ind);
      *field = makeInteger(i);
      break;
    }
    case TReal: {
      SQLDOUBLE d = 0;
      rc = SQLGetData(stmt, column, SQL_C_DOUBLE, &d, sizeof d, &ind);
      *field = makeReal(d);
      break;
    }
    case TBoolean: {
      unsigned char bit = 0;
      rc = SQLGetData(stmt, column, SQL_C_BIT, &bit, sizeof bit, &ind);
      *field = kFalseValue;
      field->integer = bit;
      break;
    }
    case TString: return readStringColumn(ctx, st, stmt, column, b, field);
    default: *field = kNullValue; return true;
  }
  st->lastResult = rc;
  if (rc == SQL_ERROR || ind == SQL_NULL_DATA) *field = kNullValue;
  return rc != SQL_ERROR;
}

// The exact powers of ten of a double: 1e0 to 1e22.
static constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads [p, end) as digits with an optional fraction and exponent into
// *digits and *exponent (value = digits * 10^exponent). False for another
// form, more than 15 significant digits, or an exponent beyond 22 either way.
static bool decimalParts(const char *p, const char *end, int64_t *digits, int *exponent) {
  int64_t m = 0;
  int significant = 0, scale = 0;  // digits in m; digits of m after the point
  bool any = false, point = false;
  for (; p < end; p++) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (*p < '0' || *p > '9') break;
    any = true;
    if (m == 0 && *p == '0') {
      scale += point;
      continue;
    }
    if (++significant > 15) return false;
    m = m * 10 + (*p - '0');
    scale += point;
  }
  if (!any) return false;
  int e = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    p++;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) p++;
    if (p == end) return false;
    for (; p < end && *p >= '0' && *p <= '9'; p++)
      if ((e = e * 10 + (*p - '0')) > 999) return false;
    if (negative) e = -e;
  }
  if (p != end) return false;
  e -= scale;
  if (e < -22 || e > 22) return false;
  *digits = m;
  *exponent = e;
  return true;
}

// The value of a number column's text when it is written the plain way,
// which reads the same as the driver's own conversion: an Integer as an
// optional minus and digits without a leading zero, within 32 bits; a Real
// as a decimal number of at most 15 significant digits and a power of ten
// within 22, whose digits and power are both exact doubles, so that one
// multiplication or division rounds the value correctly, as strtod does.
// False for anything else (the driver then converts the column itself).
static bool numberFromText(uint16_t type, const char *text, size_t length, Value *field) {
  const char *end = text + length;
  bool negative = length > 0 && *text == '-';
  const char *p = text + negative;
  if (p == end || *p < '0' || *p > '9') return false;
  if (type == TReal) {
    int64_t digits = 0;
    int exponent = 0;
    if (!decimalParts(p, end, &digits, &exponent)) return false;
    double d = static_cast<double>(digits);
    d = exponent < 0 ? d / kExactPowersOfTen[-exponent] : d * kExactPowersOfTen[exponent];
    *field = makeReal(negative ? -d : d);
    return true;
  }
  if (*p == '0' && (p + 1 != end || negative)) return false;
  if (end - p > 10) return false;
  int64_t n = 0;
  for (; p < end; p++) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  *field = makeInteger(static_cast<int32_t>(n));
  return true;
}

// Unbinds every column (a grown buffer could not be bound in place of the
// old one): from the next fetch on each is read after the fetch.
static void unbindColumns(Cursor *cursor, SQLHSTMT stmt) {
  SQLFreeStmt(stmt, SQL_UNBIND);
  for (int32_t i = 0; i < cursor->columnCount; i++) cursor->columns[i].bound = false;
}

// Leaves the value the fetch put into a bound column in *field. A String
// longer than its buffer is read again whole through SQLGetData, into a
// buffer that grows to it and is bound from then on.
static bool takeBoundColumn(RequestContext *ctx, OdbcState *st, Cursor *cursor, int32_t i,
                            Value *field) {
  ColumnBinding *b = &cursor->columns[i];
  SQLLEN ind = b->indicator;
  if (ind == SQL_NULL_DATA) {
    *field = kNullValue;
    return true;
  }
  if (b->asText) {
    // A text that did not fit, or not in a plain form, is converted anew.
    if (ind >= 0 && ind < static_cast<SQLLEN>(sizeof b->scalar.text) &&
        numberFromText(b->type, b->scalar.text, static_cast<size_t>(ind), field))
      return true;
    return readColumn(ctx, st, cursor->slot->statement, static_cast<SQLUSMALLINT>(i + 1), b,
                      field);
  }
  switch (b->type) {
    case TInteger: *field = makeInteger(b->scalar.integer); return true;
    case TReal: *field = makeReal(b->scalar.real); return true;
    case TBoolean:
      *field = kFalseValue;
      field->integer = b->scalar.bit;
      return true;
  }
  assert(b->type == TString);
  bool truncated = ind == SQL_NO_TOTAL || (ind >= 0 && ind >= b->bufferSize);
  if (!truncated) {
    size_t length = ind > 0 ? static_cast<size_t>(ind) : 0;
    b->buffer[length] = '\0';
    *field = makeStringView(b->buffer, static_cast<int32_t>(length));
    return true;
  }
  SQLHSTMT stmt = cursor->slot->statement;
  SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
  char *before = b->buffer;
  if (!readStringColumn(ctx, st, stmt, column, b, field)) return false;
  if (b->buffer != before && !bindColumn(stmt, column, b)) unbindColumns(cursor, stmt);
  return true;
}

// Fetches the next row into the cursor's row tuple, whose String fields then
// view the column buffers until the next fetch. `row` is the described row
// or a value sharing its body. False at the end of the result and when a
// call fails (the status tells which).
bool odbcFetch(RequestContext *ctx, Cursor *cursor, Value *row) {
  OdbcState *st = ctx->odbc;
  if (!st || !cursor || !cursor->slot) return false;
  assert(!row || row->type != TTuple || cursor->row.type != TTuple ||
         row->tuple == cursor->row.tuple);
  SQLHSTMT stmt = cursor->slot->statement;
  st->currentConnection = cursor->slot->connection;
  st->currentStatement = stmt;
  SQLRETURN rc = SQLFetch(stmt);
  st->lastResult = rc;
  if (!succeeded(rc)) return false;
  if (cursor->row.type != TTuple) return true;
  TupleData *t = cursor->row.tuple;
  // The page may have removed fields from the shared row: fill what is left.
  for (int32_t i = 0; i < cursor->columnCount && i < t->count; i++) {
    Value *field = &t->fields[i].value;
    bool ok = cursor->columns[i].bound
                  ? takeBoundColumn(ctx, st, cursor, i, field)
                  : readColumn(ctx, st, stmt, static_cast<SQLUSMALLINT>(i + 1), &cursor->columns[i],
                               field);
    if (!ok) return false;
  }
  return true;
}

// Drops the cursor's statement, frees its slot and releases the cursor with
// its buffers. Without state (after the context's close) nothing is touched:
// the cursor went with the state.
void odbcCloseCursor(RequestContext *ctx, Cursor *cursor) {
  OdbcState *st = ctx->odbc;
  if (!st || !cursor) return;
  StatementSlot *slot = cursor->slot;
  if (slot) {
    assert(slot->cursor == cursor);
    st->currentConnection = slot->connection;
    freeSlot(st, slot);
  }
  releaseCursor(ctx, cursor);
}

// Binds one input parameter. A null value (a marker beyond the tuple's last
// field) is bound like a Null. *length must stay valid until execution.
static bool bindParameter(OdbcState *st, SQLHSTMT stmt, SQLUSMALLINT number, Value *v,
                          SQLLEN *length) {
  static char emptyText[1] = "";
  SQLSMALLINT cType = SQL_C_DEFAULT, sqlType = SQL_VARCHAR, digits = 0;
  SQLULEN size = 0;
  SQLPOINTER data = nullptr;
  SQLLEN dataSize = 0;
  *length = 0;
  switch (v ? v->type : static_cast<uint16_t>(TNull)) {
    case TInteger:
      cType = SQL_C_LONG, sqlType = SQL_INTEGER, data = &v->integer;
      break;
    case TReal:
      cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, data = &v->real;
      break;
    case TString:
      cType = SQL_C_CHAR, sqlType = SQL_LONGVARCHAR;
      // The empty string without storage still needs characters to point at.
      data = v->str.text ? v->str.text : emptyText;
      *length = dataSize = v->str.length;
      size = static_cast<SQLULEN>(v->str.length);
      break;
    default:
      // No data, of the driver's default C type. The indicator says NULL
      // outright: some drivers refuse a null data pointer with a length of 0.
      *length = SQL_NULL_DATA;
      break;
  }
  if (st->describeParamSupported) {
    SQLSMALLINT describedType = 0, describedDigits = 0, nullable = 0;
    SQLULEN describedSize = 0;
    SQLRETURN rc = SQLDescribeParam(stmt, number, &describedType, &describedSize,
                                    &describedDigits, &nullable);
    st->lastResult = rc;
    // A parameter the driver cannot describe keeps the types of the value.
    if (succeeded(rc)) sqlType = describedType, size = describedSize, digits = describedDigits;
  }
  return noteResult(st, SQLBindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, size,
                                         digits, data, dataSize, length));
}

// Prepares the statement, binds the fields of `parameters` to its markers in
// order and executes it. The statement is dropped after success; after a
// failure it stays current for the error text.
void odbcUpdate(RequestContext *ctx, const char *sql, Value parameters) {
  OdbcState *st = ctx->odbc;
  if (!st) return;
  StatementSlot *slot = takeSlot(ctx, st, SlotUpdate);
  if (!slot) return;
  SQLHSTMT stmt = slot->statement;
  if (!sql) sql = "";
  size_t n = strlen(sql);
  SQLINTEGER sqlLength = n > INT32_MAX ? INT32_MAX : static_cast<SQLINTEGER>(n);
  if (!noteResult(st, SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)),
                                 sqlLength)))
    return;
  SQLSMALLINT markers = 0;
  if (!noteResult(st, SQLNumParams(stmt, &markers))) return;

  // Markers beyond the tuple's last field are bound as Null and the
  // statement runs: the shorter tuple is taken to leave the rest unknown.
  TupleData *t = parameters.type == TTuple ? parameters.tuple : nullptr;
  int32_t given = t ? t->count : 0;
  SQLLEN *lengths = nullptr;
  if (markers > 0) lengths = allocArray<SQLLEN>(ctx, static_cast<size_t>(markers));
  bool bound = true;
  for (SQLSMALLINT j = 0; j < markers && bound; j++) {
    Value *v = j < given ? &t->fields[j].value : nullptr;
    bound = bindParameter(st, stmt, static_cast<SQLUSMALLINT>(j + 1), v, &lengths[j]);
  }
  bool done = bound && noteResult(st, SQLExecute(stmt));
  freeMemory(ctx, lengths);
  if (!done) return;
  // The status keeps the execution's code unless the drop itself fails.
  SQLRETURN executed = st->lastResult;
  freeSlot(st, slot);
  if (st->lastResult != SQL_ERROR) st->lastResult = executed;
}

// OdbcFailed when the last call returned SQL_ERROR; every other return code,
// SQL_INVALID_HANDLE included, counts as success.
int odbcStatus(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st) return OdbcNoState;
  return st->lastResult == SQL_ERROR ? OdbcFailed : OdbcOk;
}

// Reads the first diagnostic record of the handles into the buffers.
static SQLRETURN readDiagnostic(OdbcState *st, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR *state,
                                SQLINTEGER *native, SQLCHAR *message) {
  SQLSMALLINT length = 0;
  return SQLError(st->environment, dbc, stmt, state, native, message, kMessageBuffer, &length);
}

// "%d, %6s, " with the native code and the SQLSTATE of the current handles'
// first diagnostic, then its message. A statement without a diagnostic hands
// over to its connection and that to the environment: operations on those
// leave their diagnostics there.
char *odbcErrorText(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st) return copyString(ctx, "no database connection");
  SQLCHAR state[6] = "00000";
  SQLINTEGER native = 0;
  SQLCHAR message[kMessageBuffer];
  message[0] = '\0';
  SQLHDBC dbc = st->currentConnection;
  SQLHSTMT stmt = st->currentStatement;
  SQLRETURN rc = readDiagnostic(st, dbc, stmt, state, &native, message);
  if (rc == SQL_NO_DATA_FOUND && stmt)
    rc = readDiagnostic(st, dbc, SQL_NULL_HSTMT, state, &native, message);
  if (rc == SQL_NO_DATA_FOUND && dbc)
    rc = readDiagnostic(st, SQL_NULL_HDBC, SQL_NULL_HSTMT, state, &native, message);
  if (!succeeded(rc)) {
    memcpy(state, "00000", sizeof state);
    native = 0;
    snprintf(reinterpret_cast<char *>(message), sizeof message, "No error occured");
  }
  state[5] = '\0';
  message[kMessageBuffer - 1] = '\0';
  char text[kMessageBuffer + 48];
  snprintf(text, sizeof text, "%d, %6s, %s", static_cast<int>(native),
           reinterpret_cast<char *>(state), reinterpret_cast<char *>(message));
  return copyString(ctx, text);
}

const char *odbcSystemName() { return "ODBC"; }

// The state is created by the first connect.
void beginOdbc(RequestContext *ctx) { ctx->odbc = nullptr; }

// Releases what a run left behind: open cursors, statements, the connection,
// the environment and the state record. Nothing here prints or allocates.
void closeOdbc(RequestContext *ctx) {
  OdbcState *st = ctx->odbc;
  if (!st) return;
  releaseHandles(ctx, st, true);
  releaseArguments(ctx, st);
  freeMemory(ctx, st);
  ctx->odbc = nullptr;
}
