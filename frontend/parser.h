// The parser: LALR(1) tables generated at build time from frontend/grammar.y,
// a shift-reduce driver with the semantic actions, and error recovery.
#pragma once

#include <cstdint>

struct RequestContext;
struct Node;

// The parse result cell: the statement list of the page parsed last.
struct ParseResult {
  Node *tree;  // null for an empty page
};

void beginParseResult(RequestContext *ctx);
void closeParseResult(RequestContext *ctx);

// Where the parser takes its tokens from. The default reads the scanner
// (nextToken, with attributes in ctx->scanBuffer); tests install their own.
// A source fills ctx->scanBuffer with the attribute of every token it returns.
struct TokenSource {
  int (*next)(RequestContext *ctx, void *state);       // next token code
  void (*textMode)(RequestContext *ctx, void *state);  // page text follows (inserted ">")
  // Fills the scan buffer with the default attribute of an inserted token;
  // the position stays that of the current token.
  void (*defaultAttribute)(RequestContext *ctx, void *state, int token);
  void *state;
};

// Parses from the scanner to the end of input, stores the statement list in
// ctx->parseResult and returns the number of times error recovery started.
int parse(RequestContext *ctx);

// The same with another token source.
int parseFrom(RequestContext *ctx, const TokenSource *source);

// Runs the parse, stores the tree in the parse result and returns it.
Node *runParser(RequestContext *ctx);
