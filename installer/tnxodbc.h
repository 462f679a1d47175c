// The exports of the data-source installer library libtnxodbc.so.
#pragma once

#include <cstdint>

// Results of InstallTarnixDSN.
enum InstallResult : int32_t {
  InstallAdded = 0,      // added; no data source of that name existed, or removing it failed
  InstallFailed = 1,     // adding failed, or an attribute did not fit (nothing changed)
  InstallNoDriver = 2,   // no installed driver handles Access database files; nothing changed
  InstallReplaced = 3,   // the data source of that name was removed and added anew
};

extern "C" {

// Registers the system data source of the sample database for the processor
// of the given version (100 times the version number; negative for the
// web-server-module edition) with the database file dbPath. The first
// argument carries nothing. Returns an InstallResult.
int32_t InstallTarnixDSN(uint32_t unused, const int32_t *version, const char *dbPath);

// Replaces the password the data source is registered with (the build's
// setting until then). Returns InstallAdded, or InstallFailed when the
// password cannot be stored in the data source's attributes; the setting is
// then unchanged.
int32_t SetTarnixDSNPassword(const char *password);
}

// The types of the two exports, for callers that load the library at run time.
using InstallTarnixDSNFunction = int32_t (*)(uint32_t, const int32_t *, const char *);
using SetTarnixDSNPasswordFunction = int32_t (*)(const char *);
