// The pages that show syntax errors: the source of the failing file with its
// messages for developers, the offline page for everybody else.
#pragma once

struct RequestContext;
struct Node;

// The pages behind showSyntaxErrorPage and showComputedSyntaxErrors
// (base/hooks.h says what each shows and to whom).
void writeSyntaxErrorPage(RequestContext *ctx, Node *tree, const char *file);
void writeComputedSyntaxErrors(RequestContext *ctx, const char *text);
