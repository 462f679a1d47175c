// Statement execution: the statement loop, text mode and computed page source.
#pragma once

#include <cstddef>

#include "base/positions.h"
#include "base/value.h"

struct RequestContext;
struct Node;
struct TextNode;
struct IfEmptyNode;

// Runs a statement list. Returns the first non-zero result code of a
// statement (RunBreak, RunReturn, RunReturnValue), leaving the current
// position where that statement left it; at the end of the list the current
// position becomes none and the result is 0.
int runStatements(RequestContext *ctx, Node *list, Value hostVariables);

// Runs one statement whose meaning another module gives (formats, field
// references, definitions, calls of tags, includes, the database, shell and
// mail tags; the translation runs every other kind itself) and returns its
// result code (RunContinue to go on with the next one).
int runStatement(RequestContext *ctx, Node *statement, const Value &hostVariables);

// Runs the list with its output captured in `array` (room for size
// characters and a NUL) and returns the array, NUL-terminated. Text beyond
// `size` characters is dropped. Renderings nest: the buffer in force before
// is in force again afterwards.
char *renderToText(RequestContext *ctx, char *array, size_t size, Node *list, Value hostVariables);

// renderToText for a text that is of use only whole (an SQL statement, a file
// name, a command, a mail): when it does not fit in `size` characters the
// request ends with the runtime error `tooLong` at `at`, and nothing of the
// cut text is used.
char *renderWhole(RequestContext *ctx, char *array, size_t size, Node *list, Value hostVariables,
                  const char *tooLong, Position at);

// Parses the text as page source and runs it in the current frame.
int InterpretString(RequestContext *ctx, const char *text, Value hostVariables);

// InterpretString of a String value's text; other types do nothing.
void interpretValue(RequestContext *ctx, Value v, Value hostVariables);

// Ends the request for a condition that is not a Boolean, with the advice
// that fits the kind of the condition.
[[noreturn]] void checkCondition(RequestContext *ctx, Node *condition, Position at);

// The size of the text an <assign> body renders to.
constexpr size_t kAssignTextSize = 32767;

// Writes page text (as markup-safe text where the settings ask for it).
void writePageText(RequestContext *ctx, TextNode *text);

// <? expression> once the value is known: escaped on the page, plain text in
// text mode. Releases a temporary value.
void outputValue(RequestContext *ctx, Value v);

// The test of an <ifempty>: whether one of its fields holds text.
bool ifEmptyFilled(RequestContext *ctx, IfEmptyNode *n);
