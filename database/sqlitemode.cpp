// SQLite starts in its serialized mode: every call, each read of a column
// included, takes and gives back a mutex, and every allocation updates the
// library's statistics under another. A tarnix process runs one page at a
// time and uses a connection from one thread at a time, so neither buys
// anything; on a 5000-row table they are a tenth of the instructions of the
// whole run. The SQLite ODBC driver links the system's shared library, which
// the dynamic loader shares with whoever loaded it first: loaded here, before
// any connection opens it, the library can still be configured.
#include "database/sqlitemode.h"

#include "platform/sharedlib.h"

namespace {

// sqlite3_config's options, fixed values of the library's interface.
constexpr int kConfigSingleThread = 1;  // SQLITE_CONFIG_SINGLETHREAD
constexpr int kConfigMemStatus = 9;     // SQLITE_CONFIG_MEMSTATUS

using ConfigFunction = int (*)(int option, ...);

}  // namespace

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
  // Either call fails harmlessly when the library is already initialized.
  config(kConfigSingleThread);
  config(kConfigMemStatus, 0);
}
