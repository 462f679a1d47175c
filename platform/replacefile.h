// Files replaced whole: the new content is written to a temporary file
// beside the old one, which takes its place by a rename once it is complete.
#pragma once

#include <cstdio>

struct FileReplacement {
  FILE *stream;        // the temporary file, open for writing
  char target[4096];   // system path of the file to replace
  char temporary[4096];  // system path of the temporary file
};

// Creates the temporary file for the internal path `path`. It gets the mode
// (and, where allowed, the owner) of the file it replaces, or the mode a new
// file would get. A symbolic link is followed: the file it names is the one
// replaced. False, with nothing created, when the file could not be written
// in place either: a directory, a file the caller may not write, a
// directory that does not exist or takes no new files.
bool beginReplacement(const char *path, FileReplacement *r);

// Writes the temporary file out, closes it and renames it over the target.
// False when any step fails; the temporary file is then removed and the old
// file left as it was.
bool commitReplacement(FileReplacement *r);

// Closes and removes the temporary file; the old file stays as it was.
void abandonReplacement(FileReplacement *r);
