// Node constructors, lists, the node pool and the user-tag table.
#include "frontend/tree.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "frontend/usertags.h"
#include "platform/region.h"

// A fresh chunk of kNodeChunk bytes, charged: an ordinary allocation for the
// first few, then the next piece of a region. Without a region (the system
// refused one) every chunk is an ordinary allocation.
static __attribute__((noinline)) char *takeChunk(RequestContext *ctx, NodePool *pool) {
  pool->chunks++;
  if (pool->chunks > kPlainChunks) {
    if (pool->regionCursor == pool->regionLimit) {
      static_assert(kNodeRegion % kRegionAlign == 0 && kNodeRegion % kNodeChunk == 0);
      if (char *r = static_cast<char *>(reserveRegion(kNodeRegion))) {
        pool->regionCursor = r;
        pool->regionLimit = r + kNodeRegion;
      }
    }
    if (pool->regionCursor != pool->regionLimit) {
      char *chunk = pool->regionCursor;
      pool->regionCursor += kNodeChunk;
      chargeMemory(ctx, kNodeChunk);
      return chunk;
    }
  }
  return static_cast<char *>(allocMemory(ctx, kNodeChunk));
}

// Storage for a node of `size` bytes, cut from the current chunk; not
// zeroed. Chunks are taken uninitialised so that each byte is written once,
// by the node that uses it.
static inline void *allocNode(RequestContext *ctx, size_t size) {
  NodePool *pool = ctx->nodePool;
  assert(pool);
  size = (size + 7) & ~size_t{7};
  if (size > kNodeChunk / 4) return allocMemory(ctx, size);
  if (static_cast<size_t>(pool->limit - pool->cursor) < size) {
    // The rest of the old chunk is left unused.
    pool->cursor = takeChunk(ctx, pool);
    pool->limit = pool->cursor + kNodeChunk;
  }
  void *p = pool->cursor;
  pool->cursor += size;
  return p;
}

namespace {

// A zeroed node of type T with its header filled in.
template <typename T> T *newNode(RequestContext *ctx, NodeKind kind, Position at) {
  T *n = static_cast<T *>(allocNode(ctx, sizeof(T)));
  memset(static_cast<void *>(n), 0, sizeof(T));
  n->kind = kind;
  n->position = at.word;
  n->file = at.file;
  return n;
}

}  // namespace

void beginNodePool(RequestContext *ctx) {
  ctx->nodePool = allocRecord<NodePool>(ctx);
}

void beginTree(RequestContext *ctx) {
  ctx->tree = allocRecord<UserTagTable>(ctx);
}

void closeTree(RequestContext *ctx) {
  UserTagTable *t = ctx->tree;
  if (!t) return;
  freeMemory(ctx, t->slots);
  freeMemory(ctx, t);
  ctx->tree = nullptr;
}

// Takes a fresh, zeroed record of the pool's record size.
static ExprNode *takePoolRecord(RequestContext *ctx) {
  assert(ctx->nodePool);
  void *r = allocNode(ctx, kPoolRecordSize);
  memset(r, 0, kPoolRecordSize);
  return static_cast<ExprNode *>(r);
}

Node *makeLeaf(RequestContext *ctx, NodeKind kind, Position at) {
  return newNode<Node>(ctx, kind, at);
}

Node *makeBodyNode(RequestContext *ctx, NodeKind kind, Position at, Node *body) {
  BodyNode *n = newNode<BodyNode>(ctx, kind, at);
  n->body = body;
  return n;
}

Node *makeFieldRef(RequestContext *ctx, NodeKind kind, Position at, Identifier field,
                   Identifier qualifier) {
  FieldRefNode *n = newNode<FieldRefNode>(ctx, kind, at);
  n->field = field;
  n->qualifier = qualifier;
  return n;
}

// The body field of a query record that belongs to a section kind.
static Node **sectionField(QueryNode *q, unsigned kind) {
  switch (kind) {
    case TKtop: return &q->top;
    case TKhead: return &q->head;
    case TKbody: return &q->body;
    case TKrowbegin: return &q->rowbegin;
    case TKcolumn: return &q->column;
    case TKrowend: return &q->rowend;
    case TKfoot: return &q->foot;
    case TKsep: return &q->sep;
    case TKempty: return &q->empty;
    default: return nullptr;
  }
}

QueryNode *makeSection(RequestContext *ctx, NodeKind kind, QueryNode *earlier, Node *body,
                       Position at) {
  QueryNode *n = newNode<QueryNode>(ctx, kind, at);
  Node **field = sectionField(n, kind);
  // An inserted dbSection has kind 0: the section then holds no body.
  if (field) *field = body;
  n->next = earlier;
  return n;
}

Node *makeQuery(RequestContext *ctx, Identifier name, Node *queryText, QueryNode *sections,
                Position at) {
  QueryNode *q = newNode<QueryNode>(ctx, TKquery, at);
  q->queryName = name;
  q->queryText = queryText;
  q->sections = sections;
  // Newest first: a kind written twice ends up with its earliest body.
  for (Node *s = sections; s; s = s->next) {
    Node **own = sectionField(static_cast<QueryNode *>(s), s->kind);
    if (!own) continue;
    *sectionField(q, s->kind) = *own;
  }
  return q;
}

Node *makeIfEmpty(RequestContext *ctx, Position at, Node *test, Node *thenPart, Node *elsePart) {
  IfEmptyNode *n = newNode<IfEmptyNode>(ctx, TKifempty, at);
  n->test = test;
  n->thenPart = thenPart;
  n->elsePart = elsePart;
  return n;
}

Node *makeIfBool(RequestContext *ctx, Position at, Node *condition, Node *thenPart,
                 Node *elsePart) {
  IfBoolNode *n = newNode<IfBoolNode>(ctx, TKifbool, at);
  n->condition = condition;
  n->thenPart = thenPart;
  n->elsePart = elsePart;
  return n;
}

Node *makeWhile(RequestContext *ctx, Position at, Node *condition, Node *body) {
  WhileNode *n = newNode<WhileNode>(ctx, TKwhile, at);
  n->condition = condition;
  n->body = body;
  return n;
}

Node *makeAssign(RequestContext *ctx, Position at, Node *target, Node *body) {
  AssignNode *n = newNode<AssignNode>(ctx, TKassign, at);
  n->target = target;
  n->body = body;
  return n;
}

Node *makeExprStmt(RequestContext *ctx, NodeKind kind, Position at, Node *expression) {
  assert(kind == TKlet || kind == TKreturn);
  ExprStmtNode *n = newNode<ExprStmtNode>(ctx, kind, at);
  n->expression = expression;
  return n;
}

Node *makeMail(RequestContext *ctx, Position at, Node *arguments, Node *body) {
  MailNode *n = newNode<MailNode>(ctx, TKmail, at);
  n->arguments = arguments;
  n->body = body;
  return n;
}

Node *makeTagCall(RequestContext *ctx, NodeKind kind, Position at, Identifier name,
                  Node *arguments, Node *body) {
  TagCallNode *n = newNode<TagCallNode>(ctx, kind, at);
  n->name = name;
  n->arguments = arguments;
  n->body = body;
  return n;
}

Node *makeExpr(RequestContext *ctx, NodeKind kind, Position at, Node *left, uint32_t op,
               Node *right) {
  assert(kind == TKexprbin || kind == TKexprun || kind == TKassignexpr || kind == TKindex ||
         kind == TKcopy);
  ExprNode *n = takePoolRecord(ctx);
  n->kind = kind;
  n->position = at.word;
  n->file = at.file;
  n->left = left;
  n->op = op;
  n->right = right;
  return n;
}

Node *makeFormat(RequestContext *ctx, Position at, Node *value, int32_t format) {
  FormatNode *n = newNode<FormatNode>(ctx, TKformat, at);
  n->value = value;
  n->format = format;
  return n;
}

Node *makeFormatExpr(RequestContext *ctx, Position at, Node *value, Node *formatExpression) {
  FormatNode *n = newNode<FormatNode>(ctx, TKformatexpr, at);
  n->value = value;
  n->formatExpression = formatExpression;
  return n;
}

Node *makeCallNode(RequestContext *ctx, Position at, Identifier name, BuiltinEntry *builtin,
                   Node *arguments) {
  CallNode *n = newNode<CallNode>(ctx, TKcall, at);
  n->name = name;
  n->builtin = builtin;
  n->arguments = arguments;
  return n;
}

Node *makeName(RequestContext *ctx, Position at, Identifier name) {
  NameNode *n = newNode<NameNode>(ctx, TKName, at);
  n->name = name;
  return n;
}

ConstNode *makeConst(RequestContext *ctx, Position at) {
  ConstNode *n = newNode<ConstNode>(ctx, TKconst, at);
  n->value = kNullValue;
  return n;
}

Node *makeSelect(RequestContext *ctx, Position at, Node *base, Identifier field) {
  SelectNode *n = newNode<SelectNode>(ctx, TKselect, at);
  n->base = base;
  n->field = field;
  return n;
}

Node *makeArg(RequestContext *ctx, NodeKind kind, Position at, Identifier name, Node *value) {
  assert(kind == TKarg || kind == TKoutparam);
  ArgNode *n = newNode<ArgNode>(ctx, kind, at);
  n->name = name;
  n->level = 0;
  n->value = value;
  return n;
}

// Fills in a text node at n: header, length, the text and a NUL.
static inline void fillTextNode(TextNode *n, const char *text, size_t length) {
  n->next = nullptr;
  n->kind = TKtext;
  n->position = 0;
  n->file = nullptr;
  n->length = static_cast<int32_t>(length);
  memcpy(n->text, text, length);
  n->text[length] = '\0';
}

// makeTextNode for what its quick path leaves: a text of more than
// kShortText bytes, or a node that needs a new chunk or a block of its own.
// Kept out of line so that the quick path needs no frame of its own.
static __attribute__((noinline)) Node *makeTextNodeSlow(RequestContext *ctx, const char *text,
                                                       size_t length) {
  NodePool *pool = ctx->nodePool;
  size_t size = kTextHead + length + 1;
  TextNode *n = static_cast<TextNode *>(allocNode(ctx, size));
  assert(n->text == reinterpret_cast<char *>(n) + kTextHead);
  fillTextNode(n, text, length);
  // A block of its own cannot grow in place.
  pool->lastText = size > kNodeChunk / 4 ? nullptr : n;
  return n;
}

bool extendTextNode(RequestContext *ctx, Node *last, const char *bytes, size_t n) {
  NodePool *pool = ctx->nodePool;
  TextNode *t = pool->lastText;
  if (last != t || !t) return false;
  char *start = reinterpret_cast<char *>(t);
  size_t length = static_cast<size_t>(t->length);
  if (start + textNodeSize(length) != pool->cursor) return false;
  size_t total = length + n;
  if (total > INT32_MAX || textNodeSize(total) > static_cast<size_t>(pool->limit - start))
    return false;
  // memmove: absorbTextNode moves bytes that lie just behind.
  memmove(t->text + length, bytes, n);
  t->text[total] = '\0';
  t->length = static_cast<int32_t>(total);
  pool->cursor = start + textNodeSize(total);
  return true;
}

bool absorbTextNode(RequestContext *ctx, Node *last, Node *text) {
  NodePool *pool = ctx->nodePool;
  TextNode *x = static_cast<TextNode *>(text);
  if (x != pool->lastText || !last || last->kind != TKtext) return false;
  TextNode *t = static_cast<TextNode *>(last);
  char *start = reinterpret_cast<char *>(x);
  if (reinterpret_cast<char *>(t) + textNodeSize(static_cast<size_t>(t->length)) != start ||
      start + textNodeSize(static_cast<size_t>(x->length)) != pool->cursor)
    return false;
  // Give x back, then grow t over it; its bytes lie behind t's text.
  pool->cursor = start;
  pool->lastText = t;
  bool joined = extendTextNode(ctx, t, x->text, static_cast<size_t>(x->length));
  assert(joined);
  return joined;
}

Node *makeTextNode(RequestContext *ctx, const char *text, int length, Position) {
  assert(length >= 0);
  // The text lives in the node; text nodes carry no position. The node takes
  // only the bytes its text needs, not the padded size of the record.
  size_t n = static_cast<size_t>(length);
  NodePool *pool = ctx->nodePool;
  size_t size = textNodeSize(n);
  if (n > kShortText || static_cast<size_t>(pool->limit - pool->cursor) < size)
    return makeTextNodeSlow(ctx, text, n);
  // Page text comes in short runs for the most part: copied in a few moves
  // (overlapping in the middle) without the call of a general copy.
  TextNode *t = reinterpret_cast<TextNode *>(pool->cursor);
  pool->cursor += size;
  pool->lastText = t;
  t->next = nullptr;
  t->kind = TKtext;
  t->position = 0;
  t->file = nullptr;
  t->length = length;
  copyShort(t->text, text, n);
  t->text[n] = '\0';
  return t;
}

Node *prependStatement(Node *statement, Node *list) {
  if (!statement) return list;
  Node *last = statement;
  while (last->next) last = last->next;
  last->next = list;
  return statement;
}

Node *reverseList(Node *list) {
  Node *done = nullptr;
  while (list) {
    Node *rest = list->next;
    list->next = done;
    done = list;
    list = rest;
  }
  return done;
}

DefNode *defineTag(RequestContext *ctx, NodeKind kind, Position at, Identifier name) {
  assert(kind == TKdef || kind == TKdefenv);
  UserTagTable *t = ctx->tree;
  if (name >= t->capacity) {
    // Twice the identifier number, and at least room for the name itself
    // (an inserted Ident is identifier 0).
    Identifier capacity = name * 2 > name ? name * 2 : name + 1;
    DefNode **slots = allocArray<DefNode *>(ctx, capacity);
    for (Identifier i = 0; i < capacity; i++) slots[i] = i < t->capacity ? t->slots[i] : nullptr;
    freeMemory(ctx, t->slots);
    t->slots = slots;
    t->capacity = capacity;
  }
  DefNode *d = newNode<DefNode>(ctx, kind, at);
  d->name = name;
  d->previous = t->slots[name];
  t->slots[name] = d;
  return d;
}
