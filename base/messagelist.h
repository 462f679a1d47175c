// The error state of a request and its list of recorded messages.
#pragma once

#include <cstdint>

#include "base/positions.h"

struct RequestContext;

enum Severity : uint16_t {
  SevFatal = 1,
  SevError = 3,
  SevWarning = 4,
  SevRepair = 5,
  SevInfo = 7,
};

enum MessageKind : uint16_t {
  MsgCoded = 1,          // code
  MsgCodedInfo = 2,      // code and info text
  MsgText = 3,           // text
  MsgTextInfo = 4,       // text and info text
  // 10..16: source-display marks recorded by the scanner
};

struct ErrorMessage {
  ErrorMessage *next;  // next message in the order recorded
  uint32_t position;   // line low 16 bits, column high 16 bits
  const char *file;    // file name, or null
  uint16_t kind;       // MessageKind or a mark class
  uint16_t code;       // message code of kinds 1 and 2
  uint16_t severity;   // Severity
  char *info;          // info text of kinds 2 and 4 (owned copy), or null
  const char *text;    // message text of kinds 3 and 4 (a constant)
};

struct ErrorState {
  bool ok;               // no message recorded or printed since the last reset
  const char *lastFile;  // file printed with the last message head
  ErrorMessage *head;    // first recorded message
  ErrorMessage *tail;    // last recorded message
  // What the source display should show (set by the syntax-error display).
  Position displayPosition;  // position to show
  bool marking;              // the scanner records display marks
  struct DebugState *debug;  // the dump's and the source display's state, or null;
                             // the debugger releases it before closeErrors runs
};

void beginErrors(RequestContext *ctx);
// Frees the message list and the state. The debugger's state must already be
// released.
void closeErrors(RequestContext *ctx);

// Appends a zeroed message to the list and returns it. Does not touch `ok`.
ErrorMessage *recordMessage(RequestContext *ctx);

// Frees every recorded message and empties the list.
void clearMessages(RequestContext *ctx);

// Raises a runtime error. Severity 1 ends the run with the runtime error page;
// any other severity records the message and returns.
void reportError(RequestContext *ctx, const char *text, int severity, Position at);
