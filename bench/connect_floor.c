/* The floor for a request's start-up: connect to a data source through the
   driver manager and disconnect, nothing else. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>

int main(int argc, char **argv) {
  const char *dsn = argc > 1 ? argv[1] : "tarnixbench";
  SQLHENV env;
  SQLHDBC dbc;
  if (SQLAllocEnv(&env) != SQL_SUCCESS) return 1;
  if (SQLAllocConnect(env, &dbc) != SQL_SUCCESS) return 1;
  SQLRETURN rc = SQLConnect(dbc, (SQLCHAR *)dsn, SQL_NTS, (SQLCHAR *)"", SQL_NTS,
                            (SQLCHAR *)"", SQL_NTS);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    fprintf(stderr, "connect failed\n");
    return 1;
  }
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return 0;
}
