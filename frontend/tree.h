// The syntax tree: node kinds, node records, constructors and lists.
//
// Every node begins with the same header (next, kind, position, file). A
// statement list is a chain through `next` in source order; an empty list is
// null. Nodes are allocated against the request's budget and live until the
// request ends: nothing here frees a node.
#pragma once

#include <cassert>
#include <cstdint>

#include "base/context.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/positions.h"
#include "base/shortcopy.h"
#include "base/value.h"
#include "frontend/usertags.h"

struct RequestContext;
struct BuiltinEntry;

// Node kinds. The numbers are fixed: the evaluator dispatches on them and the
// kind-name table prints them.
enum NodeKind : uint16_t {
  TKtext = 1,
  TKfield = 4,
  TKfname = 5,
  TKupdate = 6,
  TKquery = 7,
  TKinpfield = 10,  // named, never built
  TKplombfname = 13,
  TKdbfname = 20,
  TKdbfnamehtml = 21,
  TKdbfnametext = 22,
  TKdbfnameurl = 23,
  TKdbfnameinput = 24,
  TKdbfdbhtml = 25,
  TKffname = 30,
  TKffnamequoted = 31,
  TKffhstv = 32,
  TKifempty = 40,
  TKifbool = 41,
  TKshell = 44,
  TKinclude = 46,
  TKwhile = 47,
  TKmail = 48,
  TKstamp = 51,
  TKassign = 52,
  TKdatabase = 54,
  TKhead = 55,
  TKbody = 56,
  TKrowbegin = 57,
  TKrowend = 58,
  TKcolumn = 59,
  TKfoot = 60,
  TKempty = 61,
  TKsep = 63,
  TKtop = 64,
  TKrow = 65,  // named, never built
  TKexprbin = 70,
  TKexprun = 71,
  TKassignexpr = 72,
  TKformat = 73,
  TKcall = 74,
  TKindex = 75,
  TKcopy = 76,
  TKformatexpr = 77,
  TKlet = 80,
  TKName = 92,
  TKconst = 95,
  TKselect = 96,
  TKdef = 100,
  TKdefenv = 101,
  TKarg = 102,
  TKtagcall = 103,
  TKenvcall = 104,
  TKdefbody = 105,
  TKoutparam = 106,
  TKbreak = 200,
  TKreturn = 201,
};

// Operator codes of TKexprbin and TKexprun (a character each).
enum OperatorCode : uint32_t {
  OpComma = ',',
  OpPlus = '+',
  OpMinus = '-',
  OpTimes = '*',
  OpDivide = '/',
  OpModulo = '%',
  OpLess = '<',
  OpEqual = 'e',
  OpNotEqual = '#',
  OpAnd = 'n',
  OpOr = 'o',
  OpLessEqual = 'l',
  OpGreaterEqual = 'g',
  OpNegate = '_',
  OpNot = '!',
  OpAssign = 32,  // the constant of TKassignexpr
};

// Format codes of TKformat (2 is not used).
enum FormatCode : int32_t {
  FmtHtml = 1,
  FmtQuoted = 3,
  FmtInput = 4,
  FmtFurl = 5,
  FmtPlfn = 6,
  FmtDbhtml = 7,
  FmtHstv = 8,
};

struct Node {
  Node *next;         // following node of the list this node is in
  uint16_t kind;      // NodeKind
  uint32_t position;  // line low 16 bits, column high 16 bits; 0 for TKtext
  const char *file;   // file of the position; null for TKtext
};

inline Position nodePosition(const Node *n) { return Position{n->position, n->file}; }

// TKtext: page text, stored in the node itself.
struct TextNode : Node {
  int32_t length;  // bytes of text, without the NUL
  char text[1];    // `length` bytes and a NUL
};

// Field references: TKfield, TKfname, TKplombfname, TKdbfname...TKdbfdbhtml,
// TKffname, TKffnamequoted, TKffhstv.
struct FieldRefNode : Node {
  Identifier field;      // 0 for TKfield and TKfname
  Identifier qualifier;  // table name of a dbf reference, or 0
};

// TKupdate, TKstamp, TKdatabase, TKshell, TKinclude: one statement list.
struct BodyNode : Node {
  Node *body;
};

// TKquery and the nine section kinds. A section has only the body of its own
// kind set; the query has every section's body sorted in.
struct QueryNode : Node {
  Node *top, *head, *body, *rowbegin, *column, *rowend, *foot, *sep, *empty;
  Node *queryText;       // TKquery: the statements before the first section
  QueryNode *sections;   // TKquery: section nodes, the last written first
  Identifier queryName;  // TKquery: 0 = none; always 0 for a section
};

struct IfEmptyNode : Node {  // TKifempty
  Node *test;      // statements between the tag and <then
  Node *thenPart;
  Node *elsePart;  // null when absent
};

struct IfBoolNode : Node {  // TKifbool
  Node *condition;
  Node *thenPart;
  Node *elsePart;  // null when absent
};

struct WhileNode : Node {  // TKwhile
  Node *condition;
  Node *body;
};

struct AssignNode : Node {  // TKassign
  Node *target;  // an expression
  Node *body;    // statements whose output becomes the value
};

// TKlet (the expression is never null) and TKreturn (null for a bare return).
struct ExprStmtNode : Node {
  Node *expression;
};

struct MailNode : Node {  // TKmail
  Node *arguments;  // TKarg list
  Node *body;
};

struct DefNode : Node {  // TKdef, TKdefenv
  Identifier name;
  Node *parameters;  // TKarg and TKoutparam list
  Node *body;
  DefNode *previous;  // the definition of the name made before this one
};

struct TagCallNode : Node {  // TKtagcall (body always null), TKenvcall
  Identifier name;
  Node *arguments;
  Node *body;
};

// The small expression nodes, all of one shape, taken from the node pool:
//   TKexprbin     left, op, right
//   TKexprun      null, op (OpNegate or OpNot), right = operand
//   TKassignexpr  left = target, OpAssign, right = value
//   TKindex       left = base, 0, right = index
//   TKcopy        null, 0, right = operand; position NoPosition
struct ExprNode : Node {
  Node *left;
  uint32_t op;
  Node *right;
};

// TKformat (formatExpression null) and TKformatexpr (format 0).
struct FormatNode : Node {
  Node *value;
  int32_t format;
  Node *formatExpression;
};

struct CallNode : Node {  // TKcall
  Identifier name;
  BuiltinEntry *builtin;  // registry entry, or null for a function made with <def
  Node *arguments;        // TKarg list
};

struct NameNode : Node {  // TKName
  Identifier name;
};

struct ConstNode : Node {  // TKconst
  Value value;
};

struct SelectNode : Node {  // TKselect
  Identifier field;
  Node *base;
};

// TKarg (argument or parameter) and TKoutparam (value always null).
struct ArgNode : Node {
  Identifier name;  // 0 for a positional argument
  uint8_t level;    // what the prepared value may change (see prepareArgument)
  Node *value;      // the argument's expression or a parameter's default
};

// Where nodes come from. Nodes live until the request ends, so they are cut
// from large chunks (each charged to the budget when it is taken)
// instead of being allocated one by one.
//
// The first chunks of a run are ordinary allocations, so that a small page
// costs no more than it needs. A large tree takes its later chunks one after
// the other from a reserved region backed by large pages: the tree of a big
// page would otherwise spend much of its time in faults on fresh small pages.
// Each chunk is charged to the budget when it is taken, wherever it lies.
struct NodePool {
  char *cursor;    // free space of the current chunk
  char *limit;     // end of the current chunk
  long chunks;     // chunks taken so far
  char *regionCursor;  // the next chunk of the current region
  char *regionLimit;   // end of the current region
  // The newest text node cut from the current chunk, or null: while nothing
  // has been cut after it, its text can grow in place.
  TextNode *lastText;
};

// Bytes of a text node before its text: the header and the length.
constexpr size_t kTextHead = sizeof(Node) + sizeof(int32_t);
// Bytes a text node of `length` bytes of text takes in its chunk.
constexpr size_t textNodeSize(size_t length) { return (kTextHead + length + 1 + 7) & ~size_t{7}; }

// extendTextNode (usertags.h) for up to kShortText bytes, inline; false,
// with nothing changed, where the general one has to decide.
inline bool extendTextQuick(NodePool *pool, Node *last, const char *bytes, size_t n) {
  TextNode *t = pool->lastText;
  if (!last || last != t || n > kShortText) return false;
  char *start = reinterpret_cast<char *>(t);
  size_t length = static_cast<size_t>(t->length);
  if (start + textNodeSize(length) != pool->cursor) return false;
  size_t total = length + n;
  char *end = start + textNodeSize(total);
  if (end > pool->limit) return false;
  copyShort(t->text + length, bytes, n);
  t->text[total] = '\0';
  t->length = static_cast<int32_t>(total);
  pool->cursor = end;
  return true;
}

// Bytes of one chunk; a node larger than a quarter of it gets its own block.
constexpr size_t kNodeChunk = 256 * 1024;
// Chunks taken as ordinary allocations before the pool turns to regions.
constexpr long kPlainChunks = 8;
// Bytes of one region (address space only until chunks are used).
constexpr size_t kNodeRegion = 64 * 1024 * 1024;

// Size of one pool record: an ExprNode (the 32-bit layout of this record is
// 28 bytes; with 8-byte references it is larger).
constexpr size_t kPoolRecordSize = sizeof(ExprNode);

// Module operations: the user-tag table (tree) and the node pool. The pool
// has no close operation; its records go with the request's memory.
void beginTree(RequestContext *ctx);
void closeTree(RequestContext *ctx);
void beginNodePool(RequestContext *ctx);

// --- Constructors. Each allocates against the budget and sets next to null.

// A node of the header only (TKdefbody, TKbreak).
Node *makeLeaf(RequestContext *ctx, NodeKind kind, Position at);
// A BodyNode of the given kind (TKupdate, TKstamp, TKdatabase, TKshell, TKinclude).
Node *makeBodyNode(RequestContext *ctx, NodeKind kind, Position at, Node *body);
Node *makeFieldRef(RequestContext *ctx, NodeKind kind, Position at, Identifier field,
                   Identifier qualifier);
// A section node whose own body is `body`, linked in front of the sections
// written before it.
QueryNode *makeSection(RequestContext *ctx, NodeKind kind, QueryNode *earlier, Node *body,
                       Position at);
// A TKquery; the sections' bodies are sorted into its nine fields, the
// earliest section of a kind winning.
Node *makeQuery(RequestContext *ctx, Identifier name, Node *queryText, QueryNode *sections,
                Position at);
Node *makeIfEmpty(RequestContext *ctx, Position at, Node *test, Node *thenPart, Node *elsePart);
Node *makeIfBool(RequestContext *ctx, Position at, Node *condition, Node *thenPart,
                 Node *elsePart);
Node *makeWhile(RequestContext *ctx, Position at, Node *condition, Node *body);
Node *makeAssign(RequestContext *ctx, Position at, Node *target, Node *body);
// TKlet or TKreturn.
Node *makeExprStmt(RequestContext *ctx, NodeKind kind, Position at, Node *expression);
Node *makeMail(RequestContext *ctx, Position at, Node *arguments, Node *body);
// TKtagcall or TKenvcall.
Node *makeTagCall(RequestContext *ctx, NodeKind kind, Position at, Identifier name,
                  Node *arguments, Node *body);
// The small expression nodes, from the pool.
Node *makeExpr(RequestContext *ctx, NodeKind kind, Position at, Node *left, uint32_t op,
               Node *right);
Node *makeFormat(RequestContext *ctx, Position at, Node *value, int32_t format);
Node *makeFormatExpr(RequestContext *ctx, Position at, Node *value, Node *formatExpression);
Node *makeCallNode(RequestContext *ctx, Position at, Identifier name, BuiltinEntry *builtin,
                   Node *arguments);
Node *makeName(RequestContext *ctx, Position at, Identifier name);
// A TKconst holding Null; the caller stores the value it stands for.
ConstNode *makeConst(RequestContext *ctx, Position at);
Node *makeSelect(RequestContext *ctx, Position at, Node *base, Identifier field);
// TKarg or TKoutparam.
Node *makeArg(RequestContext *ctx, NodeKind kind, Position at, Identifier name, Node *value);

// --- Lists.

// Puts the statement (and whatever is chained behind it) in front of list.
Node *prependStatement(Node *statement, Node *list);
// The list in the opposite order.
Node *reverseList(Node *list);

// --- The user-tag table.

struct UserTagTable {
  Identifier capacity;  // slots in `slots`
  DefNode **slots;      // newest definition by identifier, or null
};

// Makes a TKdef or TKdefenv node and enters it at once, so that the scanner
// treats the name as a tag from the next token on.
DefNode *defineTag(RequestContext *ctx, NodeKind kind, Position at, Identifier name);
// The newest definition of the name, or null. Inline: the scanner asks for
// every name after "<".
inline DefNode *lookupTag(RequestContext *ctx, Identifier name) {
  UserTagTable *t = ctx->tree;
  if (!t || name >= t->capacity) return nullptr;
  return t->slots[name];
}
// How the name is defined so far in the parse (its last definition).
inline UserTagKind userTagKind(RequestContext *ctx, Identifier name) {
  DefNode *d = lookupTag(ctx, name);
  if (!d) return NotUserTag;
  return d->kind == TKdefenv ? UserTagEnvironment : UserTagPlain;
}

// --- Expressions.

// The copy-insertion pass: wraps operands that a later part of the same
// expression could change into TKcopy nodes. Returns the expression.
Node *prepareExpression(RequestContext *ctx, Node *expression);
// Prepares the value of an argument or parameter (if it has one) as it is
// reduced and keeps its level in the node, so that the call around it does
// not walk it again: nested calls stay linear.
Node *prepareArgument(RequestContext *ctx, Node *argument);

// Writes the kind's name ("Token???" for kinds without one).
void kindName(RequestContext *ctx, Stream s, unsigned kind);
// The name kindName writes.
const char *kindNameText(unsigned kind);
