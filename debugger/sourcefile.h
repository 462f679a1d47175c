// The display of one source file: its text, coloured, with the definitions of
// user tags marked and their uses linked, and the messages under their lines.
#pragma once

struct RequestContext;
struct Node;

// Writes the display of the file. `tree` is the parse whose marks and
// messages the list holds; the display state's `current` and pending
// messages must be set up for the file. A file that cannot be read is fatal.
void showSourceFile(RequestContext *ctx, Node *tree, const char *file);
