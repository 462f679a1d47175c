// Which files the source display may show besides the page and its static
// includes: page files of the site, that is files with a page extension that
// lie in the page's directory or in a directory of the include path (or
// below one). Anything else named by a request stays unseen, even for
// developers: the display must not become a way to read the server's files.
#pragma once

struct RequestContext;

// Whether the found file (a name as the file search produced it) may be
// shown for the request of the page.
bool isShowableFile(RequestContext *ctx, const char *found, const char *pageName);
