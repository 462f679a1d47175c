// Files through descriptors: update, positioned I/O, byte-range locks, identity.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens an existing file for reading and writing; -1 when it cannot be
// opened. Paths are in the internal form.
int openForUpdate(const char *path);

// Opens the file for reading and writing, creating it when it does not exist
// with access for its owner alone; -1 on failure.
int openOrCreatePrivate(const char *path);

void closeDescriptor(int fd);

// Reads up to n bytes from the offset; the count read (short at the end of
// the file), or -1 on an error.
int64_t readAt(int fd, void *buffer, size_t n, uint64_t offset);

// Writes all n bytes at the offset; false when they could not all be written.
bool writeAt(int fd, const void *bytes, size_t n, uint64_t offset);

// Cuts or extends the file to the length; false on an error.
bool truncateFile(int fd, uint64_t length);

// The size of the open file in bytes, or -1 on an error.
int64_t descriptorSize(int fd);

// Takes an exclusive lock on `length` bytes from `offset`, waiting for as
// long as another process holds any of them. The file position is kept.
void lockBytes(int fd, uint64_t offset, uint64_t length);
void unlockBytes(int fd, uint64_t offset, uint64_t length);

// Whether the path names the file the descriptor has open.
bool isSameFile(int fd, const char *path);
