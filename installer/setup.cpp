// tnxodbc-setup VERSION DBPATH [PASSWORD]: loads libtnxodbc.so, registers
// the processor's system data source through it and prints the result.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "installer/tnxodbc.h"
#include "platform/paths.h"
#include "platform/sharedlib.h"

// Turns the command line into calls of the installer library, which is loaded at run time. main
// parses the version before it loads anything, so a usage error never reaches the library. A given
// password must be set before the install call and in the same loaded library, because the library
// keeps it in its own static storage. The final result code selects the printed meaning and the
// exit status.
static constexpr const char *kLibraryName = "libtnxodbc.so";

// Indexed by InstallResult, so the order must follow the enum's values 0 to 3.
static const char *const kMeanings[] = {
    "the system data source was added (there was no data source of that name, or it "
    "could not be removed)",
    "the system data source could not be added (a database path or password too long "
    "for its attribute entry is refused before anything changes)",
    "no installed ODBC driver handles Access database files (*.mdb); nothing was changed",
    "the data source of that name was removed and the system data source added anew",
};

static int usage() {
  fprintf(stderr, "usage: tnxodbc-setup VERSION DBPATH [PASSWORD]\n"
                  "  VERSION  100 times the version number (123 for 1.23), negative for\n"
                  "           the web-server-module edition\n");
  return 2;
}

// The whole of text as a 32-bit integer.
static bool parseVersion(const char *text, int32_t *out) {
  char *end;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  long v = strtol(text, &end, 10);
  // Empty text leaves end at text, and 12x leaves it at the x. Where long has 64 bits, 2147483648
  // parses without ERANGE and only the range comparison refuses it.
  if (end == text || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// The library beside the program first, then wherever the system finds it.
static void *loadInstaller(const char *argv0) {
  char path[4096];
  if (programPath(argv0, path, sizeof path)) {
    char *slash = strrchr(path, '\\');
    size_t dir = slash ? static_cast<size_t>(slash - path + 1) : 0;
    if (dir + strlen(kLibraryName) < sizeof path) {
      strcpy(path + dir, kLibraryName);
      if (void *library = openSharedLibrary(path)) return library;
    }
  }
  return openSharedLibrary(kLibraryName);
}

// The last word of the output is the result; the line before says what it means.
static int report(int32_t result) {
  // A code outside the table, such as 4, must not index it; it prints as unknown and exits with 1.
  bool known = result >= 0 && result < static_cast<int32_t>(sizeof kMeanings / sizeof *kMeanings);
  printf("%s\nresult %d\n", known ? kMeanings[result] : "unknown result", result);
  return result == InstallAdded || result == InstallReplaced ? 0 : 1;
}

int main(int argc, char **argv) {
  int32_t version;
  if (argc < 3 || argc > 4 || !parseVersion(argv[1], &version)) return usage();
  void *library = loadInstaller(argv[0]);
  if (!library) {
    fprintf(stderr, "tnxodbc-setup: cannot load %s\n", kLibraryName);
    return 1;
  }
  auto install = reinterpret_cast<InstallTarnixDSNFunction>(
      sharedLibrarySymbol(library, "InstallTarnixDSN"));
  auto setPassword = reinterpret_cast<SetTarnixDSNPasswordFunction>(
      sharedLibrarySymbol(library, "SetTarnixDSNPassword"));
  if (!install || !setPassword) {
    fprintf(stderr, "tnxodbc-setup: %s lacks its exports\n", kLibraryName);
    return 1;
  }
  // Without a password, InstallAdded just means go on. A refused password skips the install and is
  // reported as InstallFailed.
  int32_t result = argc == 4 ? setPassword(argv[3]) : InstallAdded;
  if (result == InstallAdded) result = install(0, &version, argv[2]);
  int status = report(result);
  // Both function pointers are dead after this.
  closeSharedLibrary(library);
  return status;
}
