// A one-line S-expression form of syntax trees, so that tests can state the
// tree a page parses into.
#pragma once

#include "base/io.h"

struct RequestContext;
struct Node;

// Writes the statement list as "[item item ...]" into the buffer. Statements
// and expressions are "(word fields...)"; names print bare, strings in single
// quotes, page text in double quotes. See treeprint.cpp for every form.
void printTree(RequestContext *ctx, const Node *list, TextBuffer *out);

// Writes one expression (or a single node of any kind).
void printNode(RequestContext *ctx, const Node *node, TextBuffer *out);
