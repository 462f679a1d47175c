// What the scanner needs of the syntax tree: the user-tag table and text nodes.
#pragma once

#include "frontend/positions.h"
#include "runtime/idents.h"

struct RequestContext;
struct Node;

enum UserTagKind {
  NotUserTag = 0,      // the name is not defined as a tag
  UserTagPlain = 1,    // defined with <def: a tag or function
  UserTagEnvironment = 2,  // defined with <defenv
};

// How the name is defined so far in the parse (its last definition).
UserTagKind userTagKind(RequestContext *ctx, Identifier name);

// A finished TKtext node holding a charged copy of the bytes.
Node *makeTextNode(RequestContext *ctx, const char *text, int length, Position at);
