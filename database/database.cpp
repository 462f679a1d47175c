// Connecting, disconnecting, transactions and the status of the database.
#include "database/database.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "base/messagelist.h"

// Has to run first: apart from closeDatabase, the functions here use ctx->database without a null
// check.
void beginDatabase(RequestContext *ctx) { ctx->database = allocRecord<DatabaseState>(ctx); }

// The pointers are nulled because closeConnection and closeDatabase may both come through here for
// the same record.
static void clearCopies(RequestContext *ctx, DatabaseState *db) {
  freeMemory(ctx, db->dataSource);
  freeMemory(ctx, db->user);
  freeMemory(ctx, db->password);
  freeMemory(ctx, db->selectedDatabase);
  db->dataSource = db->user = db->password = db->selectedDatabase = nullptr;
}

// Frees the record and its strings but makes no ODBC call. A second call finds the null pointer
// and does nothing.
void closeDatabase(RequestContext *ctx) {
  DatabaseState *db = ctx->database;
  if (!db) return;
  clearCopies(ctx, db);
  freeMemory(ctx, db);
  ctx->database = nullptr;
}

// Records the arguments before the outcome is known and leaves `open` alone; connectDatabase sets
// it once odbcStatus reports success.
static void openConnection(RequestContext *ctx, const char *dataSource, const char *user,
                           const char *password, bool writeAllowed, bool autocommit,
                           int isolation) {
  DatabaseState *db = ctx->database;
  db->status = DbOk;
  db->dataSource = copyString(ctx, dataSource);
  db->user = copyString(ctx, user);
  db->password = copyString(ctx, password);
  db->writeAllowed = writeAllowed;
  odbcConnect(ctx, dataSource, user, password, autocommit, isolation);
}

// Leaves `connected` as it is; that flag is the caller's to update.
static void closeConnection(RequestContext *ctx) {
  DatabaseState *db = ctx->database;
  db->status = DbOk;
  clearCopies(ctx, db);
  db->open = false;
  odbcDisconnect(ctx);
}

// Call only while `open` is set: otherwise the copies may be null, which strcmp cannot take.
static bool sameArguments(const DatabaseState *db, const char *dataSource, const char *user,
                          const char *password) {
  return strcmp(db->dataSource, dataSource) == 0 && strcmp(db->user, user) == 0 &&
         strcmp(db->password, password) == 0;
}

// Gets a connection in one of three ways: resuming the kept one, going on with the one already
// open, or opening a new one. Null arguments become empty strings so that they can be compared and
// copied.
void connectDatabase(RequestContext *ctx, const char *dataSource, const char *user,
                     const char *password, bool writeAllowed, bool reuse, bool autocommit,
                     int isolation) {
  DatabaseState *db = ctx->database;
  db->status = DbOk;
  dataSource = dataSource ? dataSource : "";
  user = user ? user : "";
  password = password ? password : "";
  // The slot is emptied before the kept connection is tried, and one that does not match or resume
  // is dropped. Either way keepConnection later finds the slot free.
  if (!db->open && db->kept && *db->kept) {
    KeptConnection *k = *db->kept;
    *db->kept = nullptr;
    if (reuse && odbcKeptMatches(k, dataSource, user, password, autocommit, isolation) &&
        odbcResume(ctx, k)) {
      db->dataSource = copyString(ctx, dataSource);
      db->user = copyString(ctx, user);
      db->password = copyString(ctx, password);
      db->open = true;
      db->resumed = true;
    } else {
      odbcDropKept(k);
    }
  }
  // A connection just resumed passes this test too, since its copies were made from these same
  // arguments. Only the write permission is then left to set.
  if (db->open && reuse && sameArguments(db, dataSource, user, password)) {
    db->writeAllowed = writeAllowed;
  } else {
    if (db->open) closeConnection(ctx);
    // Marks the connection as this request's own, which makes keepConnection return true for it.
    db->resumed = false;
    openConnection(ctx, dataSource, user, password, writeAllowed, autocommit, isolation);
  }
  db->reuseConnection = reuse;
  if (odbcStatus(ctx) != OdbcOk) {
    db->status = DbNotConnected;
    return;
  }
  db->connected = true;
  db->open = true;
}

// With a slot on offer and reuse asked for, only `connected` is cleared. `open` and the argument
// copies stay, so a later connectDatabase in the same request can go on with the connection.
void disconnectDatabase(RequestContext *ctx) {
  DatabaseState *db = ctx->database;
  db->status = DbOk;
  if (!db->connected) return;
  // A connection to be kept stays open until the request's end.
  if (!(db->kept && db->reuseConnection)) closeConnection(ctx);
  db->connected = false;
}

void offerKeptConnection(RequestContext *ctx, KeptConnection **slot) { ctx->database->kept = slot; }

bool keepConnection(RequestContext *ctx) {
  DatabaseState *db = ctx->database;
  if (!db->kept || !db->open || !db->reuseConnection) return false;
  KeptConnection *k = odbcKeep(ctx);
  // Nothing has been changed yet at this point, so on failure the state still describes the
  // connection as open.
  if (!k) return false;
  // A request that connects takes what the slot held: it is empty here.
  assert(!*db->kept);
  *db->kept = k;
  // The slot owns the connection from here on; the state must no longer pass for an open one.
  clearCopies(ctx, db);
  db->open = false;
  db->connected = false;
  return !db->resumed;
}

// `connected` is asked first: after a disconnect the answer is DbNotConnected even if the last
// ODBC call went well.
int databaseStatus(RequestContext *ctx) {
  if (!ctx->database->connected) return DbNotConnected;
  return odbcStatus(ctx);
}

char *databaseErrorText(RequestContext *ctx) {
  DatabaseState *db = ctx->database;
  // While the status still tells of a failed connect, the ODBC text is returned, as it can say
  // why. The fixed text is for calls made without a connection.
  if (!db->connected && db->status != DbNotConnected)
    return copyString(ctx, "No Connection to the Database system");
  return odbcErrorText(ctx);
}

bool isWriteAllowed(RequestContext *ctx) { return ctx->database->writeAllowed; }

void requireWriteAccess(RequestContext *ctx) {
  if (!ctx->database->writeAllowed)
    reportError(ctx, "Sorry, the database is read only", 1, NoPosition);
}

// Without a connection the result is null and `status` stays DbOk; the caller learns the reason
// from databaseStatus, which then gives DbNotConnected.
Cursor *executeQuery(RequestContext *ctx, const char *sql, int32_t maxRows) {
  ctx->database->status = DbOk;
  if (!ctx->database->connected) return nullptr;
  return odbcExecute(ctx, sql, maxRows);
}

Value *describeQuery(RequestContext *ctx, Cursor *cursor) {
  ctx->database->status = DbOk;
  return odbcDescribe(ctx, cursor);
}

bool fetchRow(RequestContext *ctx, Cursor *cursor, Value *row) {
  return odbcFetch(ctx, cursor, row);
}

void closeQuery(RequestContext *ctx, Cursor *cursor) {
  ctx->database->status = DbOk;
  odbcCloseCursor(ctx, cursor);
}

// Does nothing when not connected, so callers have to ask databaseStatus afterwards.
void updateDatabase(RequestContext *ctx, const char *sql, Value parameters) {
  ctx->database->status = DbOk;
  if (ctx->database->connected) odbcUpdate(ctx, sql, parameters);
}

void commitDatabase(RequestContext *ctx) {
  ctx->database->status = DbOk;
  if (ctx->database->connected) odbcCommit(ctx);
}

void selectDatabase(RequestContext *ctx, const char *name) {
  DatabaseState *db = ctx->database;
  db->status = DbOk;
  // Selecting the same name again makes no ODBC call. closeConnection forgets the name, so the
  // first selection after it always goes through.
  if (db->selectedDatabase && strcmp(db->selectedDatabase, name) == 0) return;
  freeMemory(ctx, db->selectedDatabase);
  db->selectedDatabase = copyString(ctx, name);
  odbcSelectDatabase(ctx, name);
}
