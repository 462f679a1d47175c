// Tag bodies rendered to text for the shell and mail tags, whole or not at all.
#pragma once

#include <cstddef>

struct RequestContext;
struct Node;

// The longest text a shell command or a mail body may render to.
constexpr size_t kActionTextSize = 32767;

// Renders the list, with Null as host variables, into array, which has room
// for maxLength + 2 bytes: the text, one character more and a NUL. Answers
// false when the text is longer than maxLength; array then holds a cut text
// that must not be used.
bool renderWhole(RequestContext *ctx, char *array, size_t maxLength, Node *list);
