// Fuzz target: a page file read, parsed and run as a command-line run of the
// program runs it, error pages included: the runner, the built-ins, the
// output and the sessions of the page, under settings that keep every effect
// inside the harness's working directory and every input small and short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sanitizer/allocator_interface.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <unistd.h>

#include "base/context.h"
#include "base/io.h"
#include "driver/entry.h"
#include "fuzz/harness.h"

namespace {

// What a page could reach outside its directory is turned off or pointed
// into the working directory:
//   secure    the shell tag, readini and the file functions are refused
//   memlimit  no input keeps more than this many MB of request memory; as
//             every call charges the budget, it bounds recursion too, and
//             with it what a recursive page can write (a recursion of
//             queries wrote 130 MB in 10 s under the sanitizers at 32 MB)
//   datasource a SQLite database in the working directory, the only one the
//             driver manager knows (its settings are files of the working
//             directory); every page connects before it runs, so without a
//             data source no page would run. A fresh copy of a small
//             database is put in place before each input, and the database
//             library is kept to that file and to a bounded amount of work
//             (see confineDatabase)
//   sessiondir, debugdir, errorlog  in the working directory, emptied after
//             each input so that inputs do not see each other's files
// The mail tag finds no messaging library: the registry file named for it
// does not exist.
const char kSettings[] =
    "secure=T\n"
    "memlimit=8\n"
    "datasource=fuzz\n"
    "dbwrite=T\n"
    "sessiondir=%s\n"
    "debugdir=%s\n"
    "errorlog=%s\n";

// Tables of the kind the page tests query.
const char kTables[] =
    "CREATE TABLE t (id INTEGER, name VARCHAR(20), r REAL);"
    "INSERT INTO t VALUES (1, 'ab', 1.5), (2, 'cd', NULL), (3, '  ', -2);"
    "CREATE TABLE p (id INTEGER, name VARCHAR(40), note VARCHAR(40));"
    "INSERT INTO p VALUES (1, 'x', NULL), (2, '', 'n');"
    "CREATE TABLE n (i INTEGER);"
    "INSERT INTO n WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50)"
    " SELECT i FROM c;";

// Steps of the database library per input, in units of kStepsPerCall
// opcodes: an SQL statement can loop (a recursive WITH) or multiply rows
// without end, which no skipped word can exclude.
constexpr int kStepsPerCall = 1000;
constexpr int kCallsPerInput = 1000;
int databaseCalls = 0;

int countSteps(void *) { return ++databaseCalls > kCallsPerInput; }

// Everything but the main database file is refused: attaching (and
// VACUUM INTO, which attaches) could create or change any file, and an
// extension could do anything.
int authorize(void *, int action, const char *a, const char *b, const char *, const char *) {
  if (action == SQLITE_ATTACH) return SQLITE_DENY;
  if (action == SQLITE_FUNCTION && b && sqlite3_stricmp(b, "load_extension") == 0) return SQLITE_DENY;
  if (action == SQLITE_PRAGMA && a &&
      (sqlite3_stricmp(a, "temp_store_directory") == 0 || sqlite3_stricmp(a, "data_store_directory") == 0))
    return SQLITE_DENY;
  return SQLITE_OK;
}

// Run on every connection the database library opens, the driver's among
// them: the library is one instance in the process.
int confineConnection(sqlite3 *db, const char **, const sqlite3_api_routines *) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_set_authorizer(db, authorize, nullptr);
  sqlite3_progress_handler(db, kStepsPerCall, countSteps, nullptr);
  return SQLITE_OK;
}

void confineDatabase() {
  sqlite3_hard_heap_limit64(64ll << 20);
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(confineConnection));
}

// The driver library where the distributions put it.
const char *sqliteDriver() {
  static const char *const kPaths[] = {
      "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
      "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
      "/usr/lib/odbc/libsqlite3odbc.so",
  };
  for (const char *path : kPaths)
    if (access(path, R_OK) == 0) return path;
  return "libsqlite3odbc.so";
}

void writeText(const char *name, const char *text) {
  writeWorkFile(name, reinterpret_cast<const uint8_t *>(text), strlen(text));
}

// The driver manager reads its drivers and data sources from files of the
// working directory; the template database is made once.
void writeDataSource() {
  char text[1024];
  snprintf(text, sizeof text, "[SQLite3]\nDriver=%s\n", sqliteDriver());
  writeText("odbcinst.ini", text);
  snprintf(text, sizeof text, "[fuzz]\nDriver=SQLite3\nDatabase=%s\n", workPath("fuzz.db"));
  writeText("odbc.ini", text);
  setenv("ODBCSYSINI", workPath(""), 1);
  setenv("ODBCINI", workPath("odbc.ini"), 1);
  setenv("SQLITE_TMPDIR", workPath(""), 1);
  sqlite3 *db = nullptr;
  if (sqlite3_open(workPath("template.db"), &db) != SQLITE_OK ||
      sqlite3_exec(db, kTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fprintf(stderr, "fuzz run: the template database: %s\n", db ? sqlite3_errmsg(db) : "?");
    exit(2);
  }
  sqlite3_close(db);
}

void writeSettings() {
  char dirs[3][512];
  snprintf(dirs[0], sizeof dirs[0], "%s", workPath("sessions"));
  snprintf(dirs[1], sizeof dirs[1], "%s", workPath("debug"));
  snprintf(dirs[2], sizeof dirs[2], "%s", workPath("error.log"));
  std::filesystem::create_directory(dirs[0]);
  std::filesystem::create_directory(dirs[1]);
  char text[2048];
  int n = snprintf(text, sizeof text, kSettings, dirs[0], dirs[1], dirs[2]);
  writeWorkFile("tarnix.ini", reinterpret_cast<const uint8_t *>(text), static_cast<size_t>(n));
}

void emptyDirectory(const char *name) {
  std::error_code failed;
  for (const auto &entry : std::filesystem::directory_iterator(workPath(name), failed))
    std::filesystem::remove_all(entry.path(), failed);
}

// The program has no limit on the steps of a page, so a page with a loop may
// run for ever; the only loop of the language is the while tag, and an input
// that holds the word in any letter case is not run. Recursion and includes
// of the page itself end at the stack check and the include depth, loops in
// SQL at the step limit of the database (countSteps). The SQLite driver
// reads nested ODBC escapes ("{") in time exponential in their depth (20
// levels take seconds without the program), so an input with more than a
// few braces is not run either.
bool mayLoop(const uint8_t *data, size_t size) {
  static const char kWord[] = "while";
  constexpr int kMaxBraces = 8;
  const size_t n = sizeof kWord - 1;
  int braces = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '{' && ++braces > kMaxBraces) return true;
    size_t k = 0;
    while (k < n && i + k < size && (data[i + k] | 0x20) == kWord[k]) k++;
    if (k == n) return true;
  }
  return false;
}

// Puts a fresh copy of the template database in place.
void freshDatabase() {
  std::error_code failed;
  for (const char *left : {"fuzz.db-journal", "fuzz.db-wal", "fuzz.db-shm"})
    std::filesystem::remove(workPath(left), failed);
  std::filesystem::copy_file(workPath("template.db"), workPath("fuzz.db"),
                             std::filesystem::copy_options::overwrite_existing, failed);
  if (!failed) return;
  fprintf(stderr, "fuzz run: the database: %s\n", failed.message().c_str());
  exit(2);
}

// One connect to the data source and back, on the driver manager alone.
void connectOnce() {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  SQLCHAR name[] = "fuzz", empty[] = "";
  if (!SQL_SUCCEEDED(SQLConnect(dbc, name, SQL_NTS, empty, SQL_NTS, empty, SQL_NTS))) {
    fprintf(stderr, "fuzz run: cannot connect to the data source of the working directory\n");
    exit(2);
  }
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
}

// The SQLite driver keeps about 1.5 KB of heap on every connect, whoever
// connects; every page connects once. What it keeps is measured here, on
// connects without the program, and allowed to each request.
void allowDriverKeep() {
  constexpr int kWarmUp = 3, kMeasured = 20;
  for (int i = 0; i < kWarmUp; i++) connectOnce();
  size_t before = __sanitizer_get_current_allocated_bytes();
  for (int i = 0; i < kMeasured; i++) connectOnce();
  long long grown = static_cast<long long>(__sanitizer_get_current_allocated_bytes()) -
                    static_cast<long long>(before);
  if (grown > 0) allowKeptPerRequest(grown / kMeasured);
}

// As runTarnix runs "tarnix page.tnx": the settings of the page's directory,
// no form, the page parsed and run, the database closed.
// With FUZZ_RUN_SHOW set the page's output is shown, to look at an input.
void runPage(RequestContext *ctx, void *) {
  if (getenv("FUZZ_RUN_SHOW")) {
    ctx->io->out = stdout;
    ctx->io->err = stdout;
  }
  char program[512], page[] = "page.tnx";
  snprintf(program, sizeof program, "%s", workPath("tarnix"));
  prepareRequest(ctx, program, page, false);
  processPage(ctx, page);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  writeSettings();
  writeDataSource();
  confineDatabase();
  freshDatabase();
  allowDriverKeep();
  setenv("TARNIX_REGISTRY", workPath("registry.ini"), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (mayLoop(data, size)) return -1;  // not added to the corpus
  freshDatabase();
  databaseCalls = 0;
  writeWorkFile("page.tnx", data, size);
  runRequest(runPage, nullptr);
  emptyDirectory("sessions");
  emptyDirectory("debug");
  std::error_code failed;
  std::filesystem::remove(workPath("error.log"), failed);
  return 0;
}
