// Files of the run, named by paths in the internal (backslash) form.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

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

// Writes n bytes as fwrite_unlocked does. Bytes that fit into the room left
// in the stream's buffer are copied there directly, the C library's own
// fast path for one character (putc_unlocked) taken for n of them: a short
// piece of a page costs a copy, not a call through the library's layers. A
// stream that is line buffered or unbuffered has no such room and always
// takes the call.
inline void writeToStream(FILE *f, const char *text, size_t n) {
  if (n == 0) return;
  if (f->_IO_write_ptr && static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr) >= n) {
    memcpy(f->_IO_write_ptr, text, n);
    f->_IO_write_ptr += n;
    return;
  }
  fwrite_unlocked(text, 1, n, f);
}

// Where n bytes can be written directly into the stream's buffer, or null
// when its room is shorter (always for a line buffered or unbuffered
// stream). The bytes count as written once streamBufferTaken says where
// they end.
inline char *streamBufferRoom(FILE *f, size_t n) {
  if (!f->_IO_write_ptr || static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr) < n)
    return nullptr;
  return f->_IO_write_ptr;
}
inline void streamBufferTaken(FILE *f, char *end) { f->_IO_write_ptr = end; }

// Binary versus text mode does not exist here; kept for the run's set-up.
inline void setBinaryMode(FILE *) {}
