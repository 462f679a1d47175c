// SQLite starts in its serialized mode: every call, each read of a column
// included, takes and gives back a mutex, and every allocation updates the
// library's statistics under another. A tarnix process runs one page at a
// time and uses a connection from one thread at a time, so neither buys
// anything; on a 5000-row table they are a tenth of the instructions of the
// whole run. The SQLite ODBC driver links the system's shared library, which
// the dynamic loader shares with whoever loaded it first: loaded here, before
// any connection opens it, the library can still be configured.
//
// It also reads database files through a memory map rather than a read call
// and a copy into its page cache per page: on the 5000-row table that is 90
// fewer system calls and a sixth less system time. SQLite maps no more of a
// file than it has, writes still go through write calls, and Linux keeps a
// mapped file coherent with other processes' writes. The cost, as SQLite
// documents it: an I/O error while reading a mapped page ends the process
// with a signal instead of coming back as an error.
//
// In a process that runs one page SQLite allocates from a pool that is never
// handed back (database/sqlitememory.cpp): the driver's copy of each field
// then costs a few instructions instead of a malloc and a free.
#include "database/sqlitemode.h"

#include <cstdint>

#include "database/sqlitememory.h"
#include "platform/sharedlib.h"

namespace {

// sqlite3_config's options, fixed values of the library's interface.
constexpr int kConfigSingleThread = 1;  // SQLITE_CONFIG_SINGLETHREAD
constexpr int kConfigMalloc = 4;        // SQLITE_CONFIG_MALLOC
constexpr int kConfigMemStatus = 9;     // SQLITE_CONFIG_MEMSTATUS
constexpr int kConfigMmapSize = 22;     // SQLITE_CONFIG_MMAP_SIZE

// Bytes of a database file mapped at most, by default and as the limit.
constexpr int64_t kMmapSize = 256 << 20;

using ConfigFunction = int (*)(int option, ...);

// Process state: whether this process runs more than one page.
bool manyPages = false;

}  // namespace

void expectManyPages() { manyPages = true; }

void prepareSqlite() {
  // Process state, not request state: the library is configured once, before
  // its first initialization, and stays loaded (unloading it would lose the
  // setting for the driver that loads it next).
  static bool done = false;
  if (done) return;
  done = true;
  void *library = openSharedLibrary("libsqlite3.so.0");
  if (!library) return;
  auto config = reinterpret_cast<ConfigFunction>(sharedLibrarySymbol(library, "sqlite3_config"));
  if (!config) return;
  // Each call fails harmlessly when the library is already initialized. The
  // pool has no lock of its own, so it comes only with single-thread mode.
  bool unlocked = config(kConfigSingleThread) == 0;
  if (unlocked && !manyPages) config(kConfigMalloc, onePageSqliteMemory());
  config(kConfigMemStatus, 0);
  config(kConfigMmapSize, kMmapSize, kMmapSize);
}
