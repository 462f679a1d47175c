// SQLite data sources for tests. The driver and the data sources are written
// to files in the test scratch directory and the driver manager is pointed at
// them through ODBCSYSINI and ODBCINI, so the machine's own ODBC files are
// neither read nor changed. Register every data source before its first
// connect; all data sources of one test process share the one odbc.ini, and each
// process has files of its own.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sqlitedsn {

// Creates the directory and its parents; true when it exists afterwards.
inline bool makeDirectories(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The scratch directory of the tests (TNX_TEST_TMP), created when missing.
inline std::string scratchDirectory() {
  const char *env = getenv("TNX_TEST_TMP");
  std::string dir = env && *env ? env : "/tmp/tnx_test_tmp";
  makeDirectories(dir);
  return dir;
}

// The SQLite 3 driver library: the packaged path when it is there, otherwise
// the bare name for the loader to find.
inline const char *driverLibrary() {
  static const char kPackaged[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  return access(kPackaged, R_OK) == 0 ? kPackaged : "libsqlite3odbc.so";
}

inline bool writeFile(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// Registers the data source `name` over the database file `<name>.db` in the
// scratch directory and returns that file's path (empty when the files could
// not be written). Registering a name again only returns the path.
inline std::string registerSqliteDsn(const std::string &name) {
  static std::string sources;  // the odbc.ini sections written so far
  // One directory per process: CTest runs the test cases as parallel
  // processes, which must not share database files.
  std::string dir = scratchDirectory() + "/odbc." + std::to_string(getpid());
  if (!makeDirectories(dir)) return "";
  std::string database = dir + "/" + name + ".db";
  std::string section = "[" + name + "]\n";
  if (sources.find(section) != std::string::npos) return database;

  std::string drivers = std::string("[TnxTestSQLite3]\nDescription=SQLite 3 for tests\nDriver=") +
                        driverLibrary() + "\n";
  sources += section + "Driver=TnxTestSQLite3\nDatabase=" + database + "\nTimeout=2000\n\n";
  // Both files live in one directory: the driver manager finds odbc.ini
  // there as the system file and through ODBCINI as the user file.
  if (!writeFile(dir + "/odbcinst.ini", drivers) || !writeFile(dir + "/odbc.ini", sources))
    return "";
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  return database;
}

}  // namespace sqlitedsn
