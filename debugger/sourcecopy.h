// Copying a source file into the display, acting on the marks and messages
// of the message list as the copy reaches their positions.
#pragma once

#include "base/positions.h"

struct RequestContext;
struct ErrorMessage;

// Whether the file name is the display file (byte for byte).
bool isDisplayFile(RequestContext *ctx, const char *file);

// The first entry of the list, from `from` on, that belongs to the display
// file; an entry without a file counts as belonging to every file.
ErrorMessage *entryForDisplay(RequestContext *ctx, ErrorMessage *from);

// Copies the display file up to the position, acting on every entry before
// it, then sets the colour (which is also the colour to return to). Does
// nothing for a position in another file.
void copyUntil(RequestContext *ctx, Position to, int colour);

// Copies the rest of the display file, acting on the entries left.
void copyRest(RequestContext *ctx);

// Ends a line: the messages gathered on it, in the message colour with their
// anchor and the link to the next one, then the newline.
void flushLineMessages(RequestContext *ctx);

// The anchor of the next message (the one after the last anchor written).
void writeNextMessageAnchor(RequestContext *ctx);
