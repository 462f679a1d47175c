// The session state and the session store's operations.
//
// File names, the header lock, the writer and the reader of session files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/value.h"
#include "sessions/format.h"

struct RequestContext;

// Session data loaded from a file: the tuple bodies, field arrays and texts
// of one image, in one block that is never freed while the request runs.
struct SessionArea {
  SessionArea *next;  // the area loaded before this one
  size_t size;        // bytes of data after this record
};

struct SessionState {
  unsigned char header[kHeaderSize];  // as read or as last written
  SessionArea *dataArea;              // the most recently loaded data, or null
  int file;                           // descriptor of the open session, or -1
  bool isOpen;                        // sessioniOpen holds the file and its lock
  int readFile;                       // the file sessioniRead is reading, or -1
};

// Longest full session file name, NUL included.
constexpr size_t kSessionPathSize = 256;

void beginSessions(RequestContext *ctx);
void closeSessions(RequestContext *ctx);

// Called by the fatal exit: unlocks and closes the open session and the file
// being read, if any.
void releaseSessionFile(RequestContext *ctx);

// Links a newly loaded area (its `size` set) into the session data and
// installs the context's test for storage inside it, which releases consult.
void keepSessionArea(RequestContext *ctx, SessionArea *area);

// Writes the full name of a session file into `path` (kSessionPathSize
// bytes): the session directory, a backslash and the name. Ends the run for a
// name that is too long, absolute or contains "..".
void sessionPath(RequestContext *ctx, const char *name, char *path);

// The client address that session files carry: REMOTE_ADDR, else "" in a
// CGI request, else "static".
const char *sessionClientAddress(RequestContext *ctx);

// Exclusive lock on the header bytes; waits while another request holds it.
void lockSessionHeader(RequestContext *ctx, int file);
void unlockSessionHeader(RequestContext *ctx, int file);

// Writes the session tuple with the key as a whole session file from the
// start of the file, the header last, so that a write that fails part-way
// leaves a file that is not a session file. False when the write failed.
// Ends the run when `session` is not a Tuple or holds names that cannot be
// stored; the file is then untouched.
bool writeSession(RequestContext *ctx, int file, Value session, const char *key);

// A session file image in memory: what writeSession writes.
struct SessionImage {
  unsigned char *bytes;  // charged; null when the image would not fit the format
  size_t size;
};

// The two halves of writeSession. encodeSession makes the image, with the
// errors writeSession raises; writeSessionImage writes it as writeSession
// does and frees it (false also for a null image).
void encodeSession(RequestContext *ctx, Value session, const char *key, SessionImage *image);
bool writeSessionImage(RequestContext *ctx, int file, SessionImage *image);

// Reads the session file: 0 with `se` holding the loaded tuple, -1 when the
// file is not a session file. Ends the run when the address check (with
// sessionipcheck on) or the key check fails.
int readSession(RequestContext *ctx, int file, const char *key);

// Decodes a whole session file image (header, name table, data image; bytes
// after the image are ignored). Every count, offset and length is checked
// against the image before it is used, so any byte sequence is safe: false
// for anything that is not a session file, keeping nothing but the
// identifiers of the names it read. On success the
// loaded tuple is stored in *tuple (flags 0) and its data stays in memory
// until the context is destroyed. Does not check the address or the key.
bool decodeSessionImage(RequestContext *ctx, const unsigned char *bytes, size_t size,
                        Value *tuple);
