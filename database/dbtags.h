// The database tags: <dbquery> with its sections and the update tag with
// its stamp and database kinds. Both are reached through the interpreter's
// handover calls (runQueryTag, runUpdateTag in interpreter/handover.h).
#pragma once

#include <cstddef>

// Room for the SQL text a database tag's body renders to.
constexpr size_t kStatementTextSize = 32767;
// A statement that does not fit is never sent cut: a cut could drop a WHERE.
constexpr char kStatementTooLong[] = "SQL statement too long: it has more than 32767 characters";
static_assert(kStatementTextSize == 32767, "kStatementTooLong names the size");

// Rows laid out by a query unless SrvMax says otherwise, and the nesting
// limit unless SrvMaxNest says otherwise.
constexpr int kDefaultRowLimit = 200;
constexpr int kDefaultNestLimit = 200;
