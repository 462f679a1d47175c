// Making, copying and releasing values and tuple bodies.
#include "base/value.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/encoding.h"
#include "base/hooks.h"
#include "base/io.h"
#include "base/memory.h"
#include "base/numbertext.h"

const char *const kTypeNames[7] = {"Error", "Null", "Integer", "Real", "Boolean", "String", "Tuple"};

static constexpr Value typed(ValueType t, int32_t i) {
  Value v{};
  v.type = t;
  v.integer = i;
  return v;
}
const Value kNullValue = typed(TNull, 0);
const Value kErrorValue = typed(TError, 0);
const Value kTrueValue = typed(TBoolean, 1);
const Value kFalseValue = typed(TBoolean, 0);

Value makeString(RequestContext *ctx, const char *text, int32_t n) {
  return makeStringView(copyChars(ctx, text, static_cast<size_t>(n)), n, TEMPORARY);
}

// Frees a body whose count reached 0, and every body only it kept alive,
// without recursion: a chain of nested tuples may be far deeper than the
// stack the request ends on. The way back is kept in the bodies being freed:
// a body's refCount (0 once it dies) holds the field the walk went down
// from, and that field holds the body the walk came from.
static void releaseBody(RequestContext *ctx, TupleData *t) {
  TupleData *parent = nullptr;
  int32_t i = 0;
  for (;;) {
    for (; i < t->count; i++) {
      Value *f = &t->fields[i].value;
      // Most fields of a large body hold no storage: one test passes them.
      static_assert(TString == 5 && TTuple == 6, "the types with storage come last");
      if (f->type < TString) continue;
      if (f->type == TString) {
        releaseValue(ctx, f);
        *f = kNullValue;
        continue;
      }
      if (f->type != TTuple) continue;
      TupleData *inner = f->tuple;
      if (--inner->refCount > 0) {
        *f = kNullValue;
        continue;
      }
      t->refCount = i;
      f->tuple = parent;
      parent = t;
      t = inner;
      i = -1;  // the loop's increment starts the inner body at 0
    }
    if (!isSessionStorage(ctx, t->fields)) freeMemory(ctx, t->fields);
    freeMemory(ctx, t);
    if (!parent) return;
    t = parent;
    i = t->refCount;
    parent = t->fields[i].value.tuple;
    t->fields[i].value = kNullValue;
    i++;
  }
}

void releaseValue(RequestContext *ctx, Value *v) {
  if (v->type == TString) {
    if (v->str.text && !isSessionStorage(ctx, v->str.text)) freeMemory(ctx, v->str.text);
    v->str.text = nullptr;
    v->str.length = 0;
    return;
  }
  if (v->type != TTuple) return;
  TupleData *t = v->tuple;
  if (--t->refCount > 0) return;
  releaseBody(ctx, t);
}

void storeValue(RequestContext *ctx, Value *cell, Value v) {
  Value kept = (v.flags & TEMPORARY) ? v : copyValue(ctx, v);
  kept.flags = 0;
  Value old = *cell;
  *cell = kept;
  releaseValue(ctx, &old);
}

Value copyValue(RequestContext *ctx, Value v) {
  if (v.type == TString) {
    if (v.str.text) v.str.text = copyChars(ctx, v.str.text, static_cast<size_t>(v.str.length));
    return v;
  }
  if (v.type == TTuple) v.tuple->refCount++;
  return v;
}

namespace {

// One tuple of the source being copied: where the copy goes and the next
// field to copy.
struct CloneLevel {
  TupleData *source;
  Value copy;
  int32_t next;
};

// The bodies on the way down from the tuple being cloned are marked by a
// negated refCount (live bodies hold at least 1), so that a tuple that
// contains itself is found instead of copied for ever.
inline void markBody(TupleData *t) { t->refCount = -t->refCount; }
inline bool isMarked(const TupleData *t) { return t->refCount < 0; }

Value emptyCopyOf(RequestContext *ctx, const TupleData *source) {
  Value c{};
  c.type = TTuple;
  c.tuple = newTupleData(ctx, source->count + 5, 0);
  return c;
}

}  // namespace

Value cloneValue(RequestContext *ctx, Value v) {
  if (v.type != TTuple) return copyValue(ctx, v);
  // Without recursion: the depth is the page's to decide.
  CloneLevel local[16];
  CloneLevel *levels = local;
  long capacity = 16, depth = 0;
  Value root = emptyCopyOf(ctx, v.tuple);
  levels[depth++] = CloneLevel{v.tuple, root, 0};
  markBody(v.tuple);
  bool cyclic = false;
  while (depth > 0 && !cyclic) {
    CloneLevel *l = &levels[depth - 1];
    if (l->next == l->source->count) {
      markBody(l->source);
      depth--;
      continue;
    }
    const Field *f = &l->source->fields[l->next++];
    Value *dst = appendField(ctx, l->copy, f->name);
    if (f->value.type != TTuple) {
      *dst = copyValue(ctx, f->value);
      continue;
    }
    TupleData *inner = f->value.tuple;
    if (isMarked(inner)) {
      cyclic = true;
      break;
    }
    *dst = emptyCopyOf(ctx, inner);
    if (depth == capacity) {
      CloneLevel *more = allocArray<CloneLevel>(ctx, static_cast<size_t>(capacity) * 2);
      memcpy(more, levels, sizeof(CloneLevel) * static_cast<size_t>(capacity));
      if (levels != local) freeMemory(ctx, levels);
      levels = more;
      capacity *= 2;
    }
    levels[depth++] = CloneLevel{inner, *dst, 0};
    markBody(inner);
  }
  for (long k = 0; k < depth; k++) markBody(levels[k].source);
  if (levels != local) freeMemory(ctx, levels);
  if (!cyclic) return root;
  releaseValue(ctx, &root);
  return kErrorValue;
}

Value *lookupField(Value tuple, Identifier name) {
  if (tuple.type != TTuple) return nullptr;
  Field *f = findField(tuple.tuple, name);
  return f ? &f->value : nullptr;
}

TupleData *newTupleData(RequestContext *ctx, int32_t capacity, int32_t count) {
  assert(count <= capacity);
  TupleData *t = allocRecord<TupleData>(ctx);
  t->capacity = capacity;
  t->count = count;
  t->refCount = 1;
  t->fields = allocArray<Field>(ctx, static_cast<size_t>(capacity));
  return t;
}

void makeTuple(RequestContext *ctx, Value *v, int32_t capacity) {
  *v = Value{};
  v->type = TTuple;
  v->tuple = newTupleData(ctx, capacity, 0);
}

void makeEmptyTuple(RequestContext *ctx, Value *v) { makeTuple(ctx, v, 3); }

// Gives the body a field array of `capacity` slots holding its first `keep`
// fields. An array of its own is resized in place where the allocator can
// (a large one is remapped rather than copied); one inside the session data
// is copied out, since that buffer is never freed.
static void moveFields(RequestContext *ctx, TupleData *t, int32_t keep, int32_t capacity) {
  assert(keep <= capacity && keep <= t->count);
  size_t bytes = sizeof(Field) * static_cast<size_t>(capacity);
  if (!isSessionStorage(ctx, t->fields)) {
    t->fields = static_cast<Field *>(reallocMemory(ctx, t->fields, bytes));
  } else {
    Field *fields = static_cast<Field *>(allocMemory(ctx, bytes));
    if (keep) memcpy(fields, t->fields, sizeof(Field) * static_cast<size_t>(keep));
    t->fields = fields;
  }
  t->capacity = capacity;
}

void growTuple(RequestContext *ctx, TupleData *t, int32_t capacity) {
  if (t->count > capacity) t->count = capacity;
  moveFields(ctx, t, t->count, capacity);
}

void resizeTuple(RequestContext *ctx, TupleData *t, int32_t count, int32_t capacity) {
  assert(capacity >= count);
  if (t->capacity < count) moveFields(ctx, t, t->count, capacity);
  t->count = count;
}


static Field *insertAt(RequestContext *ctx, TupleData *t, int32_t p) {
  if (t->count >= t->capacity) growTuple(ctx, t, t->capacity ? 2 * t->capacity : 3);
  memmove(&t->fields[p + 1], &t->fields[p], sizeof(Field) * static_cast<size_t>(t->count - p));
  t->fields[p].name = 0;
  t->fields[p].value = kNullValue;
  t->count++;
  return &t->fields[p];
}

Field *insertFieldAfter(RequestContext *ctx, Value tuple, Field *f) {
  TupleData *t = tuple.tuple;
  return insertAt(ctx, t, static_cast<int32_t>(f - t->fields) + 1);
}

Field *insertFieldBefore(RequestContext *ctx, Value tuple, Field *f) {
  TupleData *t = tuple.tuple;
  return insertAt(ctx, t, static_cast<int32_t>(f - t->fields));
}

static void releaseField(RequestContext *ctx, Field *f) {
  if (f->value.type == TString || f->value.type == TTuple) {
    releaseValue(ctx, &f->value);
    f->value = kNullValue;
  }
}

void deleteFieldByName(RequestContext *ctx, Value tuple, Identifier name) {
  TupleData *t = tuple.tuple;
  Field *f = findField(t, name);
  if (!f) return;
  releaseField(ctx, f);
  int32_t p = static_cast<int32_t>(f - t->fields);
  memmove(f, f + 1, sizeof(Field) * static_cast<size_t>(t->count - p - 1));
  t->count--;
}

void deleteFields(RequestContext *ctx, Value tuple, Field *start, int32_t n) {
  TupleData *t = tuple.tuple;
  int32_t p = static_cast<int32_t>(start - t->fields);
  assert(n >= 0 && p >= 0 && p < t->count);
  // n may be as large as any count: compared as the fields that remain.
  if (n >= t->count - p) {
    for (int32_t i = t->count - 1; i >= p; i--) releaseField(ctx, &t->fields[i]);
    t->count = p;
    return;
  }
  for (int32_t i = p; i < p + n; i++) releaseField(ctx, &t->fields[i]);
  memmove(&t->fields[p], &t->fields[p + n], sizeof(Field) * static_cast<size_t>(t->count - p - n));
  t->count -= n;
}

int numberText(char *out, Value v) {
  assert(v.type == TInteger || v.type == TReal);
  return v.type == TReal ? formatReal(out, v.real) : formatInteger(out, v.integer);
}

char *evalexpr(RequestContext *ctx, Value v) {
  char buf[kRealTextSize];
  char *result = nullptr;
  switch (v.type) {
    case TInteger:
    case TReal: numberText(buf, v); result = copyString(ctx, buf); break;
    case TBoolean: result = copyString(ctx, v.integer ? "true" : "false"); break;
    case TString: if (v.str.text) result = copyString(ctx, v.str.text); break;
    case TTuple: result = copyString(ctx, "(tuple)"); break;
    default: break;
  }
  if ((v.flags & TEMPORARY) && (v.type == TString || v.type == TTuple)) releaseValue(ctx, &v);
  return result;
}

void printValue(RequestContext *ctx, const Value &v, int mode) {
  Stream out = ctx->io->out;
  char buf[kRealTextSize];
  switch (v.type) {
    case TInteger:
      // Straight into the stream's buffer where it has room.
      if (char *room = outputRoom(ctx, out, kIntegerTextSize)) {
        finishOutputRoom(ctx, out, room + formatInteger(room, v.integer));
        break;
      }
      putChars(ctx, buf, static_cast<size_t>(formatInteger(buf, v.integer)), out);
      break;
    case TReal: putChars(ctx, buf, static_cast<size_t>(numberText(buf, v)), out); break;
    case TBoolean: putString(ctx, v.integer ? "true" : "false", out); break;
    case TString:
      if (v.str.text) writeHtml(ctx, v.str.text, mode == 2, static_cast<size_t>(v.str.length));
      break;
    case TTuple:
      viewTuple(ctx, v.tuple, nullptr, false);
      break;
    default: break;
  }
}

void beginValues(RequestContext *ctx) {
  ValueSlots *s = allocRecord<ValueSlots>(ctx);
  s->ff = kNullValue;
  makeEmptyTuple(ctx, &s->gl);
  makeEmptyTuple(ctx, &s->se);
  ctx->values = s;
}

void closeValues(RequestContext *ctx) {
  ValueSlots *s = ctx->values;
  if (!s) return;
  releaseValue(ctx, &s->gl);
  releaseValue(ctx, &s->se);
  releaseValue(ctx, &s->ff);
  freeMemory(ctx, s);
  ctx->values = nullptr;
}
