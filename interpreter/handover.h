// The statements and field references that other modules give their meaning:
// the database tags and fields, the shell and mail tags, the formatted field
// output. The interpreter reaches them only through these calls.
#pragma once

#include "base/positions.h"
#include "base/value.h"

struct RequestContext;
struct Node;
struct FieldRefNode;

// <dbquery (TKquery): its result code ends the enclosing list when not 0.
int runQueryTag(RequestContext *ctx, Node *query, Value hostVariables);
// <dbupdate and its variants (TKupdate, TKstamp, TKdatabase).
void runUpdateTag(RequestContext *ctx, Node *update, Value hostVariables);
// <shell (TKshell), after the secure-mode check.
void runShellTag(RequestContext *ctx, Node *shell, Value hostVariables);
// <mail (TKmail).
void runMailTag(RequestContext *ctx, Node *mail, Value hostVariables);

// Output of the query's current column (TKfield, TKfname) and of the
// database field references written in a format or interpreted
// (TKdbfnameurl, TKdbfnameinput, TKdbfdbhtml).
void outputDatabaseField(RequestContext *ctx, FieldRefNode *ref, const Value &hostVariables);
// The plain, HTML and text references (TKdbfname, TKdbfnamehtml,
// TKdbfnametext), `mode` their distance from TKdbfname: what a table's rows
// write most.
void writeDatabaseField(RequestContext *ctx, FieldRefNode *ref, int mode);
// The <ifempty> test of a database field reference: it exists and holds
// text once its trailing blanks are removed (removed in place).
bool databaseFieldHasText(RequestContext *ctx, FieldRefNode *ref);
// Name and value of the current result column; Null when there is none.
Value currentColumnName(RequestContext *ctx);
Value currentColumnValue(RequestContext *ctx);

// <? value "format">: the expression (unevaluated) written in a computed
// format.
void outputFormattedField(RequestContext *ctx, Node *value, const char *format, Position at);

// The transaction outcome of a page run: cleared before the run, committed
// after it when an update tag asked for it.
void clearTransactionOutcome(RequestContext *ctx);
bool commitRequested(RequestContext *ctx);
