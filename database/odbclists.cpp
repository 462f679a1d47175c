// The driver manager's lists of installed drivers and of data sources, each
// read on an environment handle of its own.
#include "database/odbclists.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// The buffers of the lists: a longer text is handed on cut to their size.
constexpr SQLSMALLINT kDriverBuffer = 51;
constexpr SQLSMALLINT kDriverAttributes = 256;
constexpr SQLSMALLINT kSourceNameBuffer = 33;
constexpr SQLSMALLINT kSourceDescriptionBuffer = 256;

enum ListKind { Drivers, DataSources };

// SQLDrivers or SQLDataSources in the given direction; the wanted text goes
// to `text`, the other one is read and dropped.
SQLRETURN fetchEntry(SQLHENV env, ListKind kind, SQLUSMALLINT direction, SQLCHAR *text) {
  SQLSMALLINT textLength = 0, otherLength = 0;
  if (kind == Drivers) {
    SQLCHAR attributes[kDriverAttributes];
    return SQLDrivers(env, direction, text, kDriverBuffer, &textLength, attributes,
                      kDriverAttributes, &otherLength);
  }
  SQLCHAR description[kSourceDescriptionBuffer];
  return SQLDataSources(env, direction, text, kSourceNameBuffer, &textLength, description,
                        kSourceDescriptionBuffer, &otherLength);
}

void visitList(ListKind kind, OdbcListVisitor visit, void *closure) {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocEnv(&env))) return;
  SQLCHAR text[kDriverBuffer > kSourceNameBuffer ? kDriverBuffer : kSourceNameBuffer];
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
       SQL_SUCCEEDED(fetchEntry(env, kind, direction, text)); direction = SQL_FETCH_NEXT)
    visit(closure, reinterpret_cast<const char *>(text));
  SQLFreeEnv(env);
}

}  // namespace

void odbcListDrivers(OdbcListVisitor visit, void *closure) { visitList(Drivers, visit, closure); }

void odbcListDataSources(OdbcListVisitor visit, void *closure) {
  visitList(DataSources, visit, closure);
}
