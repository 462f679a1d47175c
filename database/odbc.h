// The thin layer over the ODBC call-level interface: one environment, one
// connection, a pool of statement slots, result rows as tuples.
#pragma once

#include <cstdint>

#include "base/value.h"

struct RequestContext;
struct OdbcState;
struct StatementSlot;

// How one result column is read: bound, the fetch itself fills buffer or
// scalar and the indicator; otherwise the column is read after the fetch.
struct ColumnBinding {
  char *buffer;        // String columns: the column buffer (owned by the cursor)
  int32_t bufferSize;  // bytes of buffer
  uint16_t type;       // ValueType of the column
  bool bound;
  bool asText;         // a bound Integer or Real column fetched as text
  long indicator;      // the bound column's length or null indicator
  union {
    int32_t integer;
    double real;
    unsigned char bit;
    char text[32];     // the text of an asText column
  } scalar;            // a bound Integer, Real or Boolean column's value
};

// One open query. The cursor owns the column buffers and one reference to
// the row body; the row's String fields are views of the buffers.
struct Cursor {
  StatementSlot *slot;       // the statement slot it runs on; null once disconnected
  ColumnBinding *columns;    // one per result column
  int32_t columnCount;       // number of result columns
  Value row;                 // Tuple named after the columns; reused for every row
};

// Status codes of odbcStatus.
enum { OdbcOk = 0, OdbcFailed = 1, OdbcNoState = 4 };

// Creates the state when there is none and opens the one connection of the
// run; a failure leaves status 1 and the diagnostic of the failed call.
void odbcConnect(RequestContext *ctx, const char *dataSource, const char *user,
                 const char *password, bool autocommit, int isolation);
// Closes the connection and empties the state. Cursors still open are
// detached: closing them afterwards only releases their memory.
void odbcDisconnect(RequestContext *ctx);
void odbcSelectDatabase(RequestContext *ctx, const char *name);

// A connection kept open between the requests of a persistent run, with the
// arguments it was opened with. It holds no request memory.
struct KeptConnection;

// Takes the request's open connection out of its state for a later request:
// every statement is dropped and the work left uncommitted is rolled back.
// Null, and the connection left in the state, when there is none or it is
// dead or refuses the rollback.
KeptConnection *odbcKeep(RequestContext *ctx);
// True when the kept connection was opened with these arguments.
bool odbcKeptMatches(const KeptConnection *k, const char *dataSource, const char *user,
                     const char *password, bool autocommit, int isolation);
// Makes the kept connection the request's, as odbcConnect would have left a
// new one; false, and the connection still the caller's, when the driver
// reports it dead.
bool odbcResume(RequestContext *ctx, KeptConnection *k);
// Closes a kept connection and frees it.
void odbcDropKept(KeptConnection *k);
void odbcCommit(RequestContext *ctx);
// A cursor on a query slot even when the execution failed; null only when no
// slot could be had. With maxRows above 0 the driver is asked for no more
// rows than that (SQL_ATTR_MAX_ROWS); a driver that cannot limit them
// returns them all.
Cursor *odbcExecute(RequestContext *ctx, const char *sql, int32_t maxRows);
// The row tuple (fields named after the columns), or null when a column
// cannot be described.
Value *odbcDescribe(RequestContext *ctx, Cursor *cursor);
// Fetches the next row into the cursor's row; false at the end of the result
// or on failure (see odbcStatus). The row's String fields view the column
// buffers and change with every fetch: a value kept longer must be copied,
// and the row's fields must not be stored into or deleted.
bool odbcFetch(RequestContext *ctx, Cursor *cursor, Value *row);
// Drops the statement, frees the slot and releases the cursor. The row's
// String fields become Null first, so that a value still sharing the row
// body can be released safely afterwards.
void odbcCloseCursor(RequestContext *ctx, Cursor *cursor);
// Prepared execution with the fields of `parameters` bound to the markers;
// markers beyond the last field are bound as Null. The field values must stay
// unchanged during the call.
void odbcUpdate(RequestContext *ctx, const char *sql, Value parameters);
int odbcStatus(RequestContext *ctx);
// "no database connection" without state; otherwise "%d, %6s, " with the
// native code and SQLSTATE, then the message. A charged copy.
char *odbcErrorText(RequestContext *ctx);
const char *odbcSystemName();

// The context's odbc field starts empty; closing releases what is left.
void beginOdbc(RequestContext *ctx);
void closeOdbc(RequestContext *ctx);
