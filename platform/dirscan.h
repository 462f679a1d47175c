// The entries of a directory whose names match a wildcard pattern.
#pragma once

#include <cstdint>

// Called for each matching entry with its name and its last-write time in
// seconds since 1970 (UTC).
using DirVisitor = void (*)(void *data, const char *name, int64_t lastWrite);

// Visits the entries of the directory (internal form) whose names match the
// pattern ("*" and "?"; letter case matters), "." and ".." excepted. Returns
// the number visited, or the negated system error number when the directory
// cannot be read. An entry may be removed by the visitor.
long scanDirectory(const char *directory, const char *pattern, DirVisitor visit, void *data);
