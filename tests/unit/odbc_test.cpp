// The ODBC layer against a SQLite 3 data source registered in the scratch
// directory (see sqlite_dsn.h).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/idents.h"
#include "base/memory.h"
#include "base/value.h"
#include "database/odbc.h"
#include "database/sqlitememory.h"
#include "database/sqlitemode.h"
#include "platform/sharedlib.h"
#include "driver/context.h"
#include "sqlite_dsn.h"

namespace {

const char kDsn[] = "tnxodbc_test";

// A copy of one field value that outlives the row it came from.
struct Cell {
  uint16_t type = TError;
  int32_t integer = 0;
  double real = 0;
  std::string text;  // String bytes (length taken from the value)
};

Cell cellOf(const Value &v) {
  Cell c;
  c.type = v.type;
  if (v.type == TInteger || v.type == TBoolean) c.integer = v.integer;
  if (v.type == TReal) c.real = v.real;
  if (v.type == TString && v.str.text) c.text.assign(v.str.text, static_cast<size_t>(v.str.length));
  return c;
}

using Rows = std::vector<std::vector<Cell>>;

// The error text is "%d, %6s, " with the native code and the SQLSTATE, then
// the message.
const std::regex kErrorFormat("^(-?[0-9]+), ([ 0-9A-Z]{6}), (.*)$");

struct OdbcTest : ::testing::Test {
  RequestContext *ctx = nullptr;
  std::string database;

  void SetUp() override {
    database = sqlitedsn::registerSqliteDsn(kDsn);
    ASSERT_FALSE(database.empty()) << "cannot write the data source files";
    unlink(database.c_str());
    ctx = createContext();
  }
  void TearDown() override { destroyContext(ctx); }

  void connect(bool autocommit = true) {
    odbcConnect(ctx, kDsn, "", "", autocommit, 0);
    ASSERT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
  }

  std::string errorText() {
    char *t = odbcErrorText(ctx);
    std::string s = t;
    freeMemory(ctx, t);
    return s;
  }

  // Runs a statement without parameters and expects it to succeed.
  void run(const char *sql) {
    odbcUpdate(ctx, sql, kNullValue);
    EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << sql << ": " << errorText();
  }

  // Every row of the query as copies; with maxRows, what the driver gives
  // when asked for no more than that.
  Rows query(const char *sql, int32_t maxRows = 0) {
    Rows rows;
    Cursor *c = odbcExecute(ctx, sql, maxRows);
    if (!c || odbcStatus(ctx) != OdbcOk) {
      ADD_FAILURE() << sql << ": " << errorText();
      if (c) odbcCloseCursor(ctx, c);
      return rows;
    }
    Value *row = odbcDescribe(ctx, c);
    if (!row) ADD_FAILURE() << "describe " << sql << ": " << errorText();
    while (row && odbcFetch(ctx, c, row)) {
      std::vector<Cell> cells;
      for (int32_t i = 0; i < row->tuple->count; i++) cells.push_back(cellOf(row->tuple->fields[i].value));
      rows.push_back(cells);
    }
    EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << "fetch " << sql << ": " << errorText();
    odbcCloseCursor(ctx, c);
    return rows;
  }

  Identifier id(const char *name) { return internName(ctx, name); }
};

TEST_F(OdbcTest, WithoutStateThereIsNoConnection) {
  EXPECT_EQ(OdbcNoState, odbcStatus(ctx));
  EXPECT_EQ("no database connection", errorText());
  EXPECT_EQ(nullptr, odbcExecute(ctx, "SELECT 1", 0));
  EXPECT_STREQ("ODBC", odbcSystemName());
}

TEST_F(OdbcTest, UnknownDataSourceFailsWithDiagnostic) {
  odbcConnect(ctx, "tnx_no_such_dsn", "user", "secret", true, 0);
  EXPECT_EQ(OdbcFailed, odbcStatus(ctx));
  std::string text = errorText();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, kErrorFormat)) << text;
  EXPECT_NE(" 00000", m[2].str()) << text;
  EXPECT_FALSE(m[3].str().empty());
  EXPECT_EQ(std::string::npos, text.find("No error occured")) << text;
  // Without a connection no statement can be had.
  EXPECT_EQ(nullptr, odbcExecute(ctx, "SELECT 1", 0));
  odbcDisconnect(ctx);

  // The same state serves a later, good connection.
  connect();
  Rows rows = query("SELECT 1");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(1, rows[0][0].integer);
}

// The size SQLite's allocator gives a block of 100 bytes: the one-page pool
// rounds it to its class (120), SQLite's own allocator to 8 bytes at most.
static int sqliteBlockSize() {
  void *library = openSharedLibrary("libsqlite3.so.0");
  if (!library) return -1;
  using Malloc = void *(*)(int);
  using Size = uint64_t (*)(void *);
  using Free = void (*)(void *);
  auto allocate = reinterpret_cast<Malloc>(sharedLibrarySymbol(library, "sqlite3_malloc"));
  auto size = reinterpret_cast<Size>(sharedLibrarySymbol(library, "sqlite3_msize"));
  auto release = reinterpret_cast<Free>(sharedLibrarySymbol(library, "sqlite3_free"));
  int result = -1;
  if (allocate && size && release) {
    void *block = allocate(100);
    result = static_cast<int>(size(block));
    release(block);
  }
  closeSharedLibrary(library);
  return result;
}

// The first connection of the process sets the shared SQLite library, which
// the driver uses, to run without locks, to map database files and to
// allocate from the one-page pool: a connection opened afterwards has no
// mutex and maps 256 MB at most. Each test runs in a process of its own, so
// this one's library starts unconfigured.
TEST_F(OdbcTest, ConnectingLeavesSqliteWithoutLocksAndMapped) {
  connect();
  Rows rows = query("SELECT 6 * 7");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(42, rows[0][0].integer);

  void *library = openSharedLibrary("libsqlite3.so.0");
  ASSERT_NE(nullptr, library);
  using Open = int (*)(const char *, void **);
  using Mutex = void *(*)(void *);
  using Close = int (*)(void *);
  using Row = int (*)(void *, int, char **, char **);
  using Exec = int (*)(void *, const char *, Row, void *, char **);
  auto open = reinterpret_cast<Open>(sharedLibrarySymbol(library, "sqlite3_open"));
  auto mutex = reinterpret_cast<Mutex>(sharedLibrarySymbol(library, "sqlite3_db_mutex"));
  auto close = reinterpret_cast<Close>(sharedLibrarySymbol(library, "sqlite3_close"));
  auto exec = reinterpret_cast<Exec>(sharedLibrarySymbol(library, "sqlite3_exec"));
  ASSERT_TRUE(open && mutex && close && exec);
  void *db = nullptr;
  ASSERT_EQ(0, open(database.c_str(), &db));
  EXPECT_EQ(nullptr, mutex(db));
  std::string mapped;
  Row keep = [](void *out, int n, char **values, char **) {
    if (n > 0 && values[0]) *static_cast<std::string *>(out) = values[0];
    return 0;
  };
  ASSERT_EQ(0, exec(db, "PRAGMA mmap_size", keep, &mapped, nullptr));
  EXPECT_EQ("268435456", mapped);
  close(db);
  closeSharedLibrary(library);
  EXPECT_EQ(onePageSqliteMemory()->roundUp(100), sqliteBlockSize());
}

// A process that runs many pages leaves SQLite its own allocator, which
// gives memory back.
TEST_F(OdbcTest, ManyPagesKeepSqlitesAllocator) {
  expectManyPages();
  connect();
  Rows rows = query("SELECT 6 * 7");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(42, rows[0][0].integer);
  int size = sqliteBlockSize();
  EXPECT_GE(size, 100);
  EXPECT_NE(onePageSqliteMemory()->roundUp(100), size);
}

TEST_F(OdbcTest, NullColumnsAreNullNotZeroOrEmpty) {
  connect();
  run("CREATE TABLE t(k INTEGER, i INTEGER, s TEXT, v VARCHAR(20))");
  run("INSERT INTO t VALUES(1, NULL, NULL, NULL)");
  run("INSERT INTO t VALUES(2, 0, '', '')");
  run("INSERT INTO t VALUES(3, NULL, 'x', NULL)");
  Rows rows = query("SELECT i, s, v FROM t ORDER BY k");
  struct Expected {
    uint16_t i, s, v;
  } const expected[] = {{TNull, TNull, TNull}, {TInteger, TString, TString}, {TNull, TString, TNull}};
  ASSERT_EQ(3u, rows.size());
  for (size_t r = 0; r < 3; r++) {
    EXPECT_EQ(expected[r].i, rows[r][0].type) << "row " << r;
    EXPECT_EQ(expected[r].s, rows[r][1].type) << "row " << r;
    EXPECT_EQ(expected[r].v, rows[r][2].type) << "row " << r;
  }
  EXPECT_EQ(0, rows[1][0].integer);
  EXPECT_EQ("", rows[1][1].text);
  EXPECT_EQ("x", rows[2][1].text);
}

TEST_F(OdbcTest, ColumnTypesBecomePageTypes) {
  connect();
  run("CREATE TABLE t(i INTEGER, si SMALLINT, bi BIGINT, r REAL, d DOUBLE, s VARCHAR(20),"
      " x TEXT, dec DECIMAL(8,3), dt DATE, b BIT)");
  run("INSERT INTO t VALUES(-7, 12, 40000, 2.5, -0.125, 'abc', 'long text', 12.5,"
      " '2024-02-29', 1)");
  Rows rows = query("SELECT * FROM t");
  ASSERT_EQ(1u, rows.size());
  const std::vector<Cell> &row = rows[0];
  ASSERT_EQ(10u, row.size());
  const uint16_t types[] = {TInteger, TInteger, TInteger, TReal,   TReal,
                            TString,  TString,  TString,  TString, TBoolean};
  for (size_t i = 0; i < row.size(); i++) EXPECT_EQ(types[i], row[i].type) << "column " << i;
  EXPECT_EQ(-7, row[0].integer);
  EXPECT_EQ(12, row[1].integer);
  EXPECT_EQ(40000, row[2].integer);
  EXPECT_EQ(2.5, row[3].real);
  EXPECT_EQ(-0.125, row[4].real);
  EXPECT_EQ("abc", row[5].text);
  EXPECT_EQ("long text", row[6].text);
  // Decimal and date values keep the driver's formatting.
  EXPECT_EQ(12.5, strtod(row[7].text.c_str(), nullptr)) << row[7].text;
  EXPECT_EQ("2024-02-29", row[8].text);
  EXPECT_EQ(1, row[9].integer);
}

// Number columns are fetched as the driver's text and read back here; every
// value must come out as the driver's own conversion to a number gives it,
// awkward texts included (SQLite keeps whatever a column is given). The
// expected values are what the driver converts them to.
TEST_F(OdbcTest, NumberColumnsReadAsTheDriverConvertsThem) {
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Case {
    const char *literal;  // stored into an INTEGER and a DOUBLE column
    uint16_t integerType;
    int32_t integer;
    uint16_t realType;
    double real;
  } const cases[] = {
      {"0", TInteger, 0, TReal, 0},
      {"-42", TInteger, -42, TReal, -42},
      {"2147483647", TInteger, 2147483647, TReal, 2147483647},
      {"-2147483648", TInteger, INT32_MIN, TReal, -2147483648.0},
      // Beyond 32 bits the driver's integer wraps.
      {"2147483648", TInteger, INT32_MIN, TReal, 2147483648.0},
      {"9999999999", TInteger, 1410065407, TReal, 9999999999.0},
      {"'010'", TInteger, 10, TReal, 10},
      {"'-0'", TInteger, 0, TReal, 0},
      {"'+5'", TInteger, 5, TReal, 5},
      {"' 5'", TInteger, 5, TReal, 5},
      {"'12abc'", TInteger, 12, TReal, 12},
      {"'0x10'", TInteger, 16, TReal, 16},
      {"'abc'", TNull, 0, TNull, 0},
      {"3.7", TInteger, 3, TReal, 3.7},
      {"0.1", TInteger, 0, TReal, 0.1},
      {"1850.35", TInteger, 1850, TReal, 1850.35},
      {"1e300", TInteger, 1, TReal, 1e300},
      {"2.5e-320", TInteger, 2, TReal, 2.4999721679567075e-320},
      // The driver's text has 15 digits.
      {"123456789012345678", TInteger, -1506741426, TReal, 1.23456789012346e+17},
      {"0.30000000000000004", TInteger, 0, TReal, 0.3},
      {"'.5'", TInteger, 0, TReal, 0.5},
      {"'1,5'", TInteger, 1, TReal, 1},
      {"'NaN'", TNull, 0, TReal, nan},
      {"'inf'", TNull, 0, TReal, inf},
      // Longer than the text a number column is fetched into.
      {"'123456789012345678901234567890.5'", TInteger, 1, TReal, 1.2345678901234599e+29},
  };
  connect();
  run("CREATE TABLE n(k INTEGER, i INTEGER, r DOUBLE)");
  int k = 0;
  for (const Case &c : cases) {
    std::string sql = "INSERT INTO n VALUES(" + std::to_string(k++) + ", " + c.literal + ", " +
                      c.literal + ")";
    run(sql.c_str());
  }
  Rows rows = query("SELECT i, r FROM n ORDER BY k");
  ASSERT_EQ(std::size(cases), rows.size());
  for (size_t r = 0; r < rows.size(); r++) {
    const Case &c = cases[r];
    EXPECT_EQ(c.integerType, rows[r][0].type) << c.literal;
    if (c.integerType == TInteger) {
      EXPECT_EQ(c.integer, rows[r][0].integer) << c.literal;
    }
    EXPECT_EQ(c.realType, rows[r][1].type) << c.literal;
    if (c.realType != TReal) continue;
    if (std::isnan(c.real)) {
      EXPECT_TRUE(std::isnan(rows[r][1].real)) << c.literal;
    } else {
      EXPECT_EQ(c.real, rows[r][1].real) << c.literal;
    }
  }
}

// Reals of every size read exactly as strtod reads the driver's text of them.
TEST_F(OdbcTest, RealColumnsReadAsStrtodReadsTheirText) {
  connect();
  run("CREATE TABLE n(r DOUBLE)");
  run("BEGIN");
  uint64_t seed = 12345;
  for (int k = 0; k < 3000; k++) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    int digits = 1 + static_cast<int>((seed >> 33) % 17);
    int exponent = static_cast<int>((seed >> 40) % 61) - 30;
    std::string mantissa = std::to_string((seed >> 5) % 100000000000000000u).substr(0, digits);
    std::string sql = "INSERT INTO n VALUES(" + std::string(k % 3 ? "" : "-") + mantissa + "e" +
                      std::to_string(exponent) + ")";
    run(sql.c_str());
  }
  run("COMMIT");
  Rows rows = query("SELECT r, CAST(r AS TEXT) FROM n");
  ASSERT_EQ(3000u, rows.size());
  for (const std::vector<Cell> &row : rows) {
    ASSERT_EQ(TReal, row[0].type) << row[1].text;
    EXPECT_EQ(strtod(row[1].text.c_str(), nullptr), row[0].real) << row[1].text;
  }
}

TEST_F(OdbcTest, ColumnsNamedNameAndNAMEShareOneIdentifier) {
  connect();
  Cursor *c = odbcExecute(ctx, "SELECT 1 AS Name, 2 AS NAME", 0);
  ASSERT_NE(nullptr, c);
  Value *row = odbcDescribe(ctx, c);
  ASSERT_NE(nullptr, row);
  ASSERT_EQ(TTuple, row->type);
  ASSERT_EQ(2, row->tuple->count);
  EXPECT_EQ(row->tuple->fields[0].name, row->tuple->fields[1].name);
  EXPECT_EQ(id("name"), row->tuple->fields[0].name);
  ASSERT_TRUE(odbcFetch(ctx, c, row));
  Value *first = lookupField(*row, id("NaMe"));
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1, first->integer);
  EXPECT_FALSE(odbcFetch(ctx, c, row));
  EXPECT_EQ(OdbcOk, odbcStatus(ctx));
  odbcCloseCursor(ctx, c);
}

TEST_F(OdbcTest, LongTextIsReadInTwoSteps) {
  connect();
  run("CREATE TABLE memo(k INTEGER, body TEXT, name VARCHAR(20))");
  // Lengths in row order; -1 is NULL. Later rows read into the grown buffer
  // and a longer one grows it again.
  const int lengths[] = {100000, 5, 0, -1, 120000};
  std::vector<std::string> bodies;
  for (int k = 0; k < 5; k++) {
    std::string body;
    for (int j = 0; j < lengths[k]; j++) body += static_cast<char>('a' + (j * 7 + k) % 26);
    bodies.push_back(body);
    Value p;
    makeTuple(ctx, &p, 3);
    *appendField(ctx, p, 0) = makeInteger(k);
    Value *v = appendField(ctx, p, 0);
    if (lengths[k] >= 0) *v = makeStringView(bodies[k].empty() ? nullptr : bodies[k].data(),
                                             lengths[k]);
    // Exactly the declared twenty characters.
    *appendField(ctx, p, 0) = makeStringView(const_cast<char *>("abcdefghijklmnopqrst"), 20);
    odbcUpdate(ctx, "INSERT INTO memo VALUES(?, ?, ?)", p);
    EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
    p.tuple->count = 0;  // the fields are views of test storage
    releaseValue(ctx, &p);
  }

  Cursor *c = odbcExecute(ctx, "SELECT body, name FROM memo ORDER BY k", 0);
  ASSERT_NE(nullptr, c);
  Value *row = odbcDescribe(ctx, c);
  ASSERT_NE(nullptr, row);
  ASSERT_EQ(2, c->columnCount);
  // A long column starts with the small buffer, a short one with its size.
  EXPECT_EQ(10, c->columns[0].bufferSize);
  EXPECT_EQ(21, c->columns[1].bufferSize);
  for (int k = 0; k < 5; k++) {
    ASSERT_TRUE(odbcFetch(ctx, c, row)) << "row " << k << ": " << errorText();
    Value body = row->tuple->fields[0].value;
    if (lengths[k] < 0) {
      EXPECT_EQ(TNull, body.type) << "row " << k;
    } else {
      ASSERT_EQ(TString, body.type) << "row " << k;
      EXPECT_EQ(lengths[k], body.str.length) << "row " << k;
      EXPECT_EQ(bodies[k], std::string(body.str.text, static_cast<size_t>(body.str.length)))
          << "row " << k;
      EXPECT_EQ('\0', body.str.text[body.str.length]);
      EXPECT_EQ(c->columns[0].buffer, body.str.text);
    }
    if (k == 0) {
      EXPECT_EQ(100001, c->columns[0].bufferSize);
    }
    Value name = row->tuple->fields[1].value;
    ASSERT_EQ(TString, name.type);
    EXPECT_EQ(20, name.str.length);
    EXPECT_STREQ("abcdefghijklmnopqrst", name.str.text);
  }
  EXPECT_EQ(120001, c->columns[0].bufferSize);
  EXPECT_EQ(21, c->columns[1].bufferSize);
  EXPECT_FALSE(odbcFetch(ctx, c, row));
  EXPECT_EQ(OdbcOk, odbcStatus(ctx));
  odbcCloseCursor(ctx, c);
}

// The declared size sets a short column's buffer, but SQLite keeps longer
// texts as they are: such a value must come back whole, a shorter one after
// it must not keep the longer one's tail, and the columns beside it must be
// read right in every row.
TEST_F(OdbcTest, TextsLongerThanTheirDeclaredSizeComeBackWhole) {
  connect();
  run("CREATE TABLE w(k INTEGER, code VARCHAR(4), price DOUBLE, note VARCHAR(8), flag BIT)");
  run("INSERT INTO w VALUES (1, 'abc', 1.5, 'x', 1), (2, 'abcdefghij', 2.25, NULL, 0),"
      " (3, NULL, NULL, 'exactly8', NULL), (4, 'de', -3.0, 'nine char', 1),"
      " (5, 'abcdefghijklmnopqrstuvwxyz0123456789', 0.0, '', 0), (6, 'fg', 7.0, 'y', 1)");
  const struct {
    const char *code;  // null for NULL
    const char *note;
  } want[] = {{"abc", "x"}, {"abcdefghij", nullptr}, {nullptr, "exactly8"},
              {"de", "nine char"}, {"abcdefghijklmnopqrstuvwxyz0123456789", ""}, {"fg", "y"}};
  Rows rows = query("SELECT k, code, price, note, flag FROM w ORDER BY k");
  ASSERT_EQ(6u, rows.size());
  for (size_t r = 0; r < rows.size(); r++) {
    const std::vector<Cell> &row = rows[r];
    ASSERT_EQ(5u, row.size());
    EXPECT_EQ(static_cast<int32_t>(r + 1), row[0].integer) << "row " << r;
    if (want[r].code) {
      EXPECT_EQ(TString, row[1].type) << "row " << r;
      EXPECT_EQ(want[r].code, row[1].text) << "row " << r;
    } else {
      EXPECT_EQ(TNull, row[1].type) << "row " << r;
    }
    if (want[r].note) {
      EXPECT_EQ(TString, row[3].type) << "row " << r;
      EXPECT_EQ(want[r].note, row[3].text) << "row " << r;
    } else {
      EXPECT_EQ(TNull, row[3].type) << "row " << r;
    }
  }
  EXPECT_EQ(TReal, rows[1][2].type);
  EXPECT_EQ(2.25, rows[1][2].real);
  EXPECT_EQ(TNull, rows[2][2].type);
  EXPECT_EQ(-3.0, rows[3][2].real);
  EXPECT_EQ(TNull, rows[2][4].type);
  EXPECT_EQ(1, rows[3][4].integer);
  EXPECT_EQ(0, rows[4][4].integer);
}

// The layer itself fetches until the driver has no more rows, so the counts
// below are the driver's answer to the row limit the query asked for.
TEST_F(OdbcTest, TheDriverIsAskedForNoMoreRowsThanTheLimit) {
  connect();
  run("CREATE TABLE n(i INTEGER)");
  run("INSERT INTO n WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10) "
      "SELECT i FROM c");
  const struct {
    int32_t maxRows;
    size_t rows;
  } cases[] = {{0, 10}, {1, 1}, {3, 3}, {10, 10}, {11, 10}, {0x7fffffff, 10}};
  for (const auto &tc : cases) {
    Rows rows = query("SELECT i FROM n ORDER BY i", tc.maxRows);
    ASSERT_EQ(tc.rows, rows.size()) << "limit " << tc.maxRows;
    for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(static_cast<int32_t>(i + 1), rows[i][0].integer);
  }
  // The limit belongs to the statement: the next query on the same slot
  // without one sees every row again.
  EXPECT_EQ(2u, query("SELECT i FROM n", 2).size());
  EXPECT_EQ(10u, query("SELECT i FROM n").size());
}

TEST_F(OdbcTest, NestedQueriesRunOnSeparateStatements) {
  connect();
  run("CREATE TABLE outer_t(k INTEGER, name TEXT)");
  run("CREATE TABLE inner_t(k INTEGER, v INTEGER)");
  run("INSERT INTO outer_t VALUES(1, 'one'), (2, 'two'), (3, 'three')");
  run("INSERT INTO inner_t VALUES(1, 10), (1, 11), (3, 30)");

  Cursor *outer = odbcExecute(ctx, "SELECT k, name FROM outer_t ORDER BY k", 0);
  ASSERT_NE(nullptr, outer);
  Value *outerRow = odbcDescribe(ctx, outer);
  ASSERT_NE(nullptr, outerRow);
  StatementSlot *innerSlot = nullptr;
  std::vector<std::string> seen;
  while (odbcFetch(ctx, outer, outerRow)) {
    int32_t k = outerRow->tuple->fields[0].value.integer;
    char sql[64];
    snprintf(sql, sizeof sql, "SELECT v FROM inner_t WHERE k = %d ORDER BY v", k);
    Cursor *inner = odbcExecute(ctx, sql, 0);
    ASSERT_NE(nullptr, inner);
    ASSERT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
    EXPECT_NE(outer->slot, inner->slot);
    // The slot of a closed inner query serves the next one.
    if (innerSlot) {
      EXPECT_EQ(innerSlot, inner->slot);
    }
    innerSlot = inner->slot;
    Value *innerRow = odbcDescribe(ctx, inner);
    ASSERT_NE(nullptr, innerRow);
    std::string line = outerRow->tuple->fields[1].value.str.text;
    while (odbcFetch(ctx, inner, innerRow))
      line += " " + std::to_string(innerRow->tuple->fields[0].value.integer);
    EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
    odbcCloseCursor(ctx, inner);
    // The outer row is untouched by the inner query.
    EXPECT_EQ(k, outerRow->tuple->fields[0].value.integer);
    seen.push_back(line);
  }
  EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
  odbcCloseCursor(ctx, outer);
  EXPECT_EQ((std::vector<std::string>{"one 10 11", "two", "three 30"}), seen);

  // With both closed, the most recent free slot is taken first.
  Cursor *again = odbcExecute(ctx, "SELECT 1", 0);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(innerSlot, again->slot);
  odbcCloseCursor(ctx, again);
}

TEST_F(OdbcTest, FailingStatementsLeaveTheirDiagnostic) {
  connect();
  query("SELECT 1");
  std::string none = errorText();
  EXPECT_TRUE(std::regex_match(none, kErrorFormat)) << none;
  EXPECT_NE(std::string::npos, none.find("No error occured")) << none;

  struct Case {
    const char *sql;
    bool update;
    const char *messagePart;
  } const cases[] = {
      {"SELECT * FROM no_such_table", false, "no_such_table"},
      {"INSERT INTO no_such_table VALUES(1)", true, "no_such_table"},
      {"SELEKT nonsense", true, "SELEKT"},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.sql);
    Cursor *c = nullptr;
    if (tc.update) {
      odbcUpdate(ctx, tc.sql, kNullValue);
    } else {
      c = odbcExecute(ctx, tc.sql, 0);
      EXPECT_NE(nullptr, c);  // the cursor exists even when execution failed
    }
    EXPECT_EQ(OdbcFailed, odbcStatus(ctx));
    std::string text = errorText();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, kErrorFormat)) << text;
    std::string state = m[2].str();
    EXPECT_NE(' ', state[1]) << "a five-character SQLSTATE: " << text;
    EXPECT_NE(" 00000", state) << text;
    EXPECT_NE(std::string::npos, m[3].str().find(tc.messagePart)) << text;
    if (c) odbcCloseCursor(ctx, c);
  }
  // The connection is still usable after the failures.
  Rows rows = query("SELECT 2");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(2, rows[0][0].integer);
}

TEST_F(OdbcTest, PreparedUpdateBindsFieldsInOrder) {
  connect();
  run("CREATE TABLE p(k INTEGER, i INTEGER, r REAL, s TEXT, n TEXT, e TEXT)");
  static char name[] = "O'Brien \\ \xc3\xbc";
  struct Param {
    uint16_t type;
    int32_t integer;
    double real;
    char *text;
  };
  auto insert = [&](std::initializer_list<Param> params) {
    Value p;
    makeTuple(ctx, &p, 0);
    for (const Param &q : params) {
      Value *v = appendField(ctx, p, 0);
      if (q.type == TInteger) *v = makeInteger(q.integer);
      if (q.type == TReal) *v = makeReal(q.real);
      if (q.type == TString) *v = makeStringView(q.text, q.text ? int32_t(strlen(q.text)) : 0);
    }
    odbcUpdate(ctx, "INSERT INTO p VALUES(?, ?, ?, ?, ?, ?)", p);
    EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
    p.tuple->count = 0;  // views of static text
    releaseValue(ctx, &p);
  };
  insert({{TInteger, 1, 0, nullptr}, {TInteger, -42, 0, nullptr}, {TReal, 0, 3.25, nullptr},
          {TString, 0, 0, name}, {TNull, 0, 0, nullptr}, {TString, 0, 0, nullptr}});
  // Markers beyond the tuple's fields are bound as Null.
  insert({{TInteger, 2, 0, nullptr}, {TInteger, 7, 0, nullptr}});

  Rows rows = query("SELECT i, r, s, n, e FROM p ORDER BY k");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(TInteger, rows[0][0].type);
  EXPECT_EQ(-42, rows[0][0].integer);
  EXPECT_EQ(TReal, rows[0][1].type);
  EXPECT_EQ(3.25, rows[0][1].real);
  EXPECT_EQ(TString, rows[0][2].type);
  EXPECT_EQ(name, rows[0][2].text);
  EXPECT_EQ(TNull, rows[0][3].type);
  // The empty string is a value, not NULL.
  EXPECT_EQ(TString, rows[0][4].type);
  EXPECT_EQ("", rows[0][4].text);
  EXPECT_EQ(7, rows[1][0].integer);
  for (size_t i = 1; i < 5; i++) EXPECT_EQ(TNull, rows[1][i].type) << "column " << i;

  // Parameters bind in marker order, also in a WHERE clause.
  Value p;
  makeTuple(ctx, &p, 2);
  *appendField(ctx, p, 0) = makeReal(-1.5);
  *appendField(ctx, p, 0) = makeInteger(2);
  odbcUpdate(ctx, "UPDATE p SET r = ? WHERE k = ?", p);
  EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
  releaseValue(ctx, &p);
  rows = query("SELECT k, r FROM p WHERE r IS NOT NULL ORDER BY k");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(3.25, rows[0][1].real);
  EXPECT_EQ(2, rows[1][0].integer);
  EXPECT_EQ(-1.5, rows[1][1].real);
}

TEST_F(OdbcTest, CommitKeepsWorkAndDisconnectDropsTheRest) {
  connect(false);
  run("CREATE TABLE c(k INTEGER)");
  run("INSERT INTO c VALUES(1)");
  odbcCommit(ctx);
  EXPECT_EQ(OdbcOk, odbcStatus(ctx)) << errorText();
  run("INSERT INTO c VALUES(2)");
  odbcDisconnect(ctx);

  connect(true);
  Rows rows = query("SELECT k FROM c ORDER BY k");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(1, rows[0][0].integer);
  // With autocommit on, work persists without a commit.
  run("INSERT INTO c VALUES(3)");
  odbcDisconnect(ctx);
  connect(true);
  EXPECT_EQ(2u, query("SELECT k FROM c").size());
}

TEST_F(OdbcTest, RowSharedBeyondTheCursorOutlivesItSafely) {
  connect();
  run("CREATE TABLE t(s TEXT, i INTEGER)");
  run("INSERT INTO t VALUES('kept', 5)");
  Cursor *c = odbcExecute(ctx, "SELECT s, i FROM t", 0);
  ASSERT_NE(nullptr, c);
  Value *row = odbcDescribe(ctx, c);
  ASSERT_NE(nullptr, row);
  // A page variable named after the query shares the row body.
  Value variable = copyValue(ctx, *row);
  ASSERT_TRUE(odbcFetch(ctx, c, &variable));
  Value kept = copyValue(ctx, variable.tuple->fields[0].value);
  odbcCloseCursor(ctx, c);
  // The shared body no longer views the freed column buffer.
  ASSERT_EQ(2, variable.tuple->count);
  EXPECT_NE(TString, variable.tuple->fields[0].value.type);
  EXPECT_EQ(5, variable.tuple->fields[1].value.integer);
  releaseValue(ctx, &variable);
  EXPECT_STREQ("kept", kept.str.text);
  releaseValue(ctx, &kept);

  // Cursors left open are released with the connection and the context.
  Cursor *open = odbcExecute(ctx, "SELECT s FROM t", 0);
  ASSERT_NE(nullptr, odbcDescribe(ctx, open));
  ASSERT_TRUE(odbcFetch(ctx, open, &open->row));
  odbcDisconnect(ctx);
  EXPECT_EQ(nullptr, open->slot);
  EXPECT_FALSE(odbcFetch(ctx, open, &open->row));
  odbcCloseCursor(ctx, open);
  connect();
  open = odbcExecute(ctx, "SELECT s FROM t", 0);
  ASSERT_NE(nullptr, odbcDescribe(ctx, open));
  ASSERT_TRUE(odbcFetch(ctx, open, &open->row));
}

}  // namespace
