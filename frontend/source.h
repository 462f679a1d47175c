// Source input: where the scanner's bytes come from, include nesting, the
// include-once list, and the two entry points of a parse.
#pragma once

#include <cstddef>
#include <cstdint>

struct RequestContext;
struct Node;

enum SourceMode {
  ReadingFile = 0,   // bytes come from the slot
  ReadingText = 1,   // bytes come from a text in memory
  Exhausted = 2,     // the end of input was reached
  FormPending = 3,   // the form input of the request, not yet begun
  FormCounted = 4,   // the request body, with a count of bytes left
};

constexpr int kMaxNesting = 16;  // levels 0..15; the page itself is level 1

// The name under which a dynamic text is known in positions and messages.
extern const char kDynamicTextName[];

struct OnceEntry {
  OnceEntry *next;
  char *name;  // the include name as written
};

struct SourceInput {
  int mode;                           // SourceMode
  const char *text;                   // ReadingText: what is not yet delivered
  size_t textLength;                  // its length
  int level;                          // current nesting depth
  const char *fileNames[kMaxNesting]; // per level: the name the source was opened under
  char *includeNames[kMaxNesting];    // per level: the name written in the include, or null
  OnceEntry *onceList;                // names marked with <includeonce>, newest first
  int32_t formRemaining;              // FormCounted: bytes of the body still to read, plus 1
};

void beginInput(RequestContext *ctx);
void closeInput(RequestContext *ctx);

// Forgets all nesting: level 0, no names.
void resetNesting(RequestContext *ctx);

// Opens the named file as the next source and returns its slot (below 1 when
// it could not be opened). Ends the run when this nests too deeply.
int openSource(RequestContext *ctx, const char *name);

// Makes the NUL-terminated text the next source, one level deeper.
void beginDynamicText(RequestContext *ctx, const char *text);

// Reads up to size bytes of the current source into buffer; 0 at the end.
size_t readSource(RequestContext *ctx, int slot, char *buffer, size_t size);

// Ends the source of the slot: back one level and to that level's file name.
void closeSource(RequestContext *ctx, int slot);

// The include-once list. Names compare byte for byte.
void markIncludedOnce(RequestContext *ctx, const char *name);
bool isIncludedOnce(RequestContext *ctx, const char *name);

// Parses a text held in memory as a page. Messages go to the list; the `ok`
// flag is left as it is. Returns the statement list, or null.
Node *parseText(RequestContext *ctx, const char *text);

// Finds the page along the search path and parses it. Returns null when it is
// not found (nothing is recorded), and when messages were recorded and
// showErrors is set (they have been shown). Otherwise the statement list.
Node *parseFile(RequestContext *ctx, const char *name, const char *searchPath, bool showErrors);
