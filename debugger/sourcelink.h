// Links from error pages into the source display.
#pragma once

#include "base/positions.h"

struct RequestContext;

// A file the source display can show: one was given and it is not the
// dynamic text of a computed page.
bool isDisplayableFile(const char *file);

// The position as "file:line,column" (no numbers for line and column 0),
// linked to the source display at that place when the file is displayable
// and the request came through a web server (SCRIPT_NAME is known).
void writeSourceLink(RequestContext *ctx, Position at);

// The start of a link to the source display of a file: the script, the
// query naming the file, without the closing quote. Without SCRIPT_NAME the
// link is relative to the current address.
void writeDisplayHref(RequestContext *ctx, const char *file);
