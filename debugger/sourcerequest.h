// The source display asked for by a developer's request: $debug=pp, with
// $file naming the file to show (the page by default), $line and $column a
// place to mark with an arrow, and $ppdebug to show every mark and message.
#pragma once

struct RequestContext;

// Writes the display when the request may debug and asks for it; true when
// the request was answered this way (the page is then not run).
bool showSourceRequest(RequestContext *ctx, const char *pageName);
