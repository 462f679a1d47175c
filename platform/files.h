// Files of the run, named by paths in the internal (backslash) form.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the system form of an internal path (every backslash a slash).
// False when it does not fit.
bool toSystemPath(const char *path, char *out, size_t size);

// Binary streams; null when the file cannot be opened.
FILE *openFileRead(const char *path);
FILE *openFileWrite(const char *path);
FILE *openFileAppend(const char *path);

// True when the file can be opened for reading (it is opened and closed).
bool canOpenForRead(const char *path);

// A binary stream on a regular file (links followed); null for a file that
// cannot be opened and for anything else (a FIFO, a device, a directory),
// which is opened without waiting for a writer and never read from.
FILE *openRegularFileRead(const char *path);
// A binary stream on a file made new for writing; null when the file
// exists already (*taken is then set; it is never replaced) or cannot be
// created.
FILE *createNewFile(const char *path, bool *taken);

// True when openRegularFileRead succeeds (the file is opened and closed).
bool canOpenRegularForRead(const char *path);

// The descriptor number of a stream, and whether it is a character device.
int streamDescriptor(FILE *f);
bool isCharacterDevice(FILE *f);

// Reads at most size-1 bytes, stopping after the first newline; returns the count.
size_t readLine(FILE *f, char *buffer, size_t size);

// Removes a file; false when it could not be removed.
bool removeFile(const char *path);

// Binary versus text mode does not exist here; kept for the run's set-up.
inline void setBinaryMode(FILE *) {}
