// Path operations on internal (backslash) names and the file searches.
#pragma once

#include <cstddef>

#include "base/positions.h"

struct RequestContext;

enum SearchResult {
  SearchFound = 0,
  SearchNotFound = 1,
  SearchTooLong = 2,
  SearchIllegal = 3,
};

// The message text of a search result code.
const char *searchResultText(int code);

// True for a separator of either form.
inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// Starts with a separator, or its second character is ':'.
bool isAbsolute(const char *name);
// Everything up to and including the last separator; ".\" when there is none.
void directoryOf(const char *path, char *out, size_t size);
// The part after the last separator, without `suffix` when it ends with it.
void baseName(const char *path, char *out, size_t size, const char *suffix);

// The search for pages and include files.
int searchFile(const char *path, const char *name, char *out, size_t size);
// The search for the settings file: no shortcut for absolute names, no
// removal of "." components, and only a regular file counts as found (a FIFO
// would block the run, a link to /dev/zero feed it for ever).
int searchFilePlain(const char *path, const char *name, char *out, size_t size);

// Ends in .tnx, .dbh or .tarnix (any letter case).
bool endsInPageExtension(const char *name);
// Relative, and ends in .tnx, .dbh or .tarnix (any letter case).
bool hasPageExtension(const char *name);
// Ends the run with a fatal message when the include name is not acceptable.
void checkIncludeName(RequestContext *ctx, Position at, const char *name);
