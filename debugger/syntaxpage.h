// The pages that show syntax errors: the source of the failing file with its
// messages for developers, the offline page for everybody else.
#pragma once

struct RequestContext;
struct Node;

// The page for a parse of `file` that recorded messages. A visitor who may
// not debug gets the offline page and the run ends. A developer gets the
// source display of the file (and of included files with messages); then the
// caller ends the run, after saying why where that helps.
void showSyntaxErrorPage(RequestContext *ctx, Node *tree, const char *file);

// The errors of page source computed at run time: the text and the messages.
// Shown to developers only; the caller raises its error afterwards.
void showComputedSyntaxErrors(RequestContext *ctx, const char *text);
