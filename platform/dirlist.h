// Directory listings with the attributes of their entries.
#pragma once

// Attributes of a directory entry. On Linux only directory, archive (a
// regular file), hidden (a name starting with "."), read-only (the owner
// may not write) and system (any other kind: fifo, socket, device, symbolic
// link) arise; the others are there for the callers' tables.
enum FileAttribute : unsigned {
  AttrArchive = 1u << 0,
  AttrCompressed = 1u << 1,
  AttrDirectory = 1u << 2,
  AttrHidden = 1u << 3,
  AttrNormal = 1u << 4,
  AttrOffline = 1u << 5,
  AttrReadOnly = 1u << 6,
  AttrSystem = 1u << 7,
  AttrTemporary = 1u << 8,
};

// Called for each listed entry with its name and attribute bits; answers
// false to stop the listing.
using DirectoryVisitor = bool (*)(void *closure, const char *name, unsigned attributes);

// Lists the entries of a directory whose names match a wildcard pattern:
// `pattern` is an internal path whose last component is the pattern
// ("dir\*", "dir\*.txt"), letter case significant. Entries come sorted by
// name byte by byte, "." and ".." first. An entry that vanishes while it is
// listed is left out. False when the directory cannot be read (missing, not
// a directory, no permission); the visitor is then never called.
bool listDirectory(const char *pattern, DirectoryVisitor visit, void *closure);
