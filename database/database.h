// The database interface of the interpreter: connection, status, queries,
// updates and the commit of a page run.
#pragma once

#include "database/odbc.h"

struct RequestContext;

struct DatabaseState {
  bool connected;          // a connection was established for this run
  bool open;               // a connection is open and may be reused
  bool writeAllowed;       // dbwrite at connect time
  bool reuseConnection;    // optconn
  int status;              // 0, or 4 after a failed connect
  char *dataSource;        // connect arguments of the open connection
  char *user;
  char *password;
  char *selectedDatabase;  // last database selected, or null
  KeptConnection **kept;   // where a persistent run keeps a connection
                           // between requests; null in a CGI run
  bool resumed;            // the open connection came from *kept
};

// Status values of databaseStatus.
enum { DbOk = 0, DbFailed = 1, DbNotConnected = 4 };

void connectDatabase(RequestContext *ctx, const char *dataSource, const char *user,
                     const char *password, bool writeAllowed, bool reuse, bool autocommit,
                     int isolation);
void disconnectDatabase(RequestContext *ctx);

// Persistent runs: the request may reuse the connection in *slot (opened
// for an earlier request; null when there is none), and puts its own there
// at its end when optconn asked for reuse (keepConnection).
void offerKeptConnection(RequestContext *ctx, KeptConnection **slot);
// At the end of a request, fatal or not: an open connection that optconn
// asked to reuse is rolled back and kept in the slot for the next request;
// a dead one, or one that refuses the rollback, is closed with the context.
// A request that did not connect leaves the slot as it was. True when the
// slot now holds a connection this request opened.
bool keepConnection(RequestContext *ctx);
int databaseStatus(RequestContext *ctx);
// A charged text describing the last failure.
char *databaseErrorText(RequestContext *ctx);
bool isWriteAllowed(RequestContext *ctx);
// A fatal runtime error when pages may not write.
void requireWriteAccess(RequestContext *ctx);
// Runs a query whose caller reads at most maxRows rows (0: all of them).
Cursor *executeQuery(RequestContext *ctx, const char *sql, int32_t maxRows);
Value *describeQuery(RequestContext *ctx, Cursor *cursor);
bool fetchRow(RequestContext *ctx, Cursor *cursor, Value *row);
void closeQuery(RequestContext *ctx, Cursor *cursor);
void updateDatabase(RequestContext *ctx, const char *sql, Value parameters);
void commitDatabase(RequestContext *ctx);
void selectDatabase(RequestContext *ctx, const char *name);

void beginDatabase(RequestContext *ctx);
void closeDatabase(RequestContext *ctx);
