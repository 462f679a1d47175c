// Page text in the error messages of the shell and mail tags.
#pragma once

struct RequestContext;

// The text as the HTML encoder writes it with markup escaped, as a charged
// copy that lives to the end of the run: a command line or a logon value
// shown in an error page must not become markup of that page.
char *escapedForPage(RequestContext *ctx, const char *text);
