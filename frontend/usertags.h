// What the scanner needs of the syntax tree: the user-tag table and text nodes.
#pragma once

#include "base/idents.h"
#include "base/positions.h"

struct RequestContext;
struct Node;

enum UserTagKind {
  NotUserTag = 0,      // the name is not defined as a tag
  UserTagPlain = 1,    // defined with <def: a tag or function
  UserTagEnvironment = 2,  // defined with <defenv
};

// How a name is defined so far in the parse: userTagKind (tree.h).

// A finished TKtext node holding a charged copy of the bytes.
Node *makeTextNode(RequestContext *ctx, const char *text, int length, Position at);
// Appends the n bytes to the text of `last` when it is the pool's newest
// text node and nothing has been allocated after it (and its chunk has
// room); false, with nothing changed, otherwise. Page text that follows
// page text in a statement list then costs no node of its own.
bool extendTextNode(RequestContext *ctx, Node *last, const char *bytes, size_t n);
// Joins `text`, a text node just made, to `last` as extendTextNode would
// join its bytes, giving its storage back; false, with nothing changed,
// when `text` is not the newest node or does not follow `last` directly.
bool absorbTextNode(RequestContext *ctx, Node *last, Node *text);
