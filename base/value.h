// The value model: tagged values, shared tuple bodies and the ownership rule.
#pragma once

#include <cstdint>

#include "base/idents.h"

struct RequestContext;
struct TupleData;

enum ValueType : uint16_t {
  TError = 0,  // missing value: an unknown name
  TNull = 1,
  TInteger = 2,
  TReal = 3,
  TBoolean = 4,
  TString = 5,
  TTuple = 6,
};

// The names of the value types in code order, as messages show them.
extern const char *const kTypeNames[7];

// The value was made by the evaluation that returned it; its receiver owns it.
constexpr uint16_t TEMPORARY = 1;

struct Value {
  uint16_t type;   // ValueType
  uint16_t flags;  // TEMPORARY or 0
  union {
    int32_t integer;  // Integer, Boolean
    double real;      // Real
    struct {
      char *text;      // bytes followed by NUL, or null for the empty string
      int32_t length;  // bytes before the NUL
    } str;
    TupleData *tuple;  // Tuple: the shared body
  };
};

struct Field {
  Identifier name;  // 0 for an unnamed field
  Value value;
};

struct TupleData {
  int32_t capacity;  // field slots allocated
  int32_t count;     // fields in use
  int32_t refCount;  // values holding this body
  Field *fields;     // capacity slots, the first count in use
};

// The three request-wide cells.
struct ValueSlots {
  Value ff;  // form fields
  Value gl;  // global variables
  Value se;  // session variables
};

// Shared read-only records.
extern const Value kNullValue;
extern const Value kErrorValue;
extern const Value kTrueValue;
extern const Value kFalseValue;

// The small values are put together whole: type and flags with the payload
// in one 16-byte store, the rest in another. A copy that follows at once then
// reads what stores of its own width wrote, instead of waiting for narrower
// stores to land.
inline Value wholeValue(ValueType type, uint64_t payload) {
  static_assert(sizeof(Value) == 24, "a 16-byte head and a word");
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the type is the head's low bytes");
  typedef uint64_t Pair __attribute__((vector_size(16)));
  Pair head = {type, payload};
  uint64_t rest = 0;
  Value v;
  __builtin_memcpy(&v, &head, sizeof head);
  __builtin_memcpy(reinterpret_cast<char *>(&v) + sizeof head, &rest, sizeof rest);
  return v;
}
// v with its flags cleared, put together in the widths of wholeValue: the
// copy that stores it then reads what it wrote in one piece.
inline Value withoutFlags(const Value &v) {
  typedef uint64_t Pair __attribute__((vector_size(16)));
  Pair head;
  uint64_t rest;
  __builtin_memcpy(&head, &v, sizeof head);
  __builtin_memcpy(&rest, reinterpret_cast<const char *>(&v) + sizeof head, sizeof rest);
  // One vector AND: picking the low word out and putting it back costs a
  // trip through the stack.
  head &= Pair{~(uint64_t{0xffff} << 16), ~uint64_t{0}};
  Value r;
  __builtin_memcpy(&r, &head, sizeof head);
  __builtin_memcpy(reinterpret_cast<char *>(&r) + sizeof head, &rest, sizeof rest);
  return r;
}
inline Value makeInteger(int32_t i) { return wholeValue(TInteger, static_cast<uint32_t>(i)); }
inline Value makeReal(double d) {
  uint64_t bits;
  __builtin_memcpy(&bits, &d, sizeof bits);
  return wholeValue(TReal, bits);
}
inline Value makeBoolean(bool b) { return wholeValue(TBoolean, b); }
// A String over existing storage (a view unless flags say otherwise).
inline Value makeStringView(char *text, int32_t length, uint16_t flags = 0) {
  Value v{};
  v.type = TString;
  v.flags = flags;
  v.str.text = text;
  v.str.length = length;
  return v;
}
// A TEMPORARY String holding a charged copy of n bytes.
Value makeString(RequestContext *ctx, const char *text, int32_t n);

void releaseValue(RequestContext *ctx, Value *v);

// Releases every field's value and leaves the tuple empty, its body and
// field array kept for reuse. Inline: the locals of every call end here.
inline void clearTuple(RequestContext *ctx, TupleData *t) {
  // Most fields of a call's locals hold no storage: those are only dropped.
  for (int32_t i = 0; i < t->count; i++) {
    Value *v = &t->fields[i].value;
    if (v->type == TString || v->type == TTuple) releaseValue(ctx, v);
  }
  t->count = 0;
}

// Releases v when it is a TEMPORARY String or Tuple: what a receiver does
// with a value it has used and does not keep.
inline void releaseTemporary(RequestContext *ctx, Value v) {
  if ((v.flags & TEMPORARY) && (v.type == TString || v.type == TTuple)) releaseValue(ctx, &v);
}

// Stores v into a cell: a TEMPORARY value is taken over, any other is
// copied (strings duplicated, tuples shared). The cell's old content is
// released afterwards, so storing a cell's own value into it is safe.
void storeValue(RequestContext *ctx, Value *cell, Value v);
Value copyValue(RequestContext *ctx, Value v);
// The deep copy. A tuple that contains itself has no finite copy: the result
// is then the Error value and nothing of the copy is kept (callers report
// kTupleContainsItself).
Value cloneValue(RequestContext *ctx, Value v);
constexpr char kTupleContainsItself[] = "The tuple contains itself: it cannot be copied";

// The first field of that name, or null. Inline: name lookups and the
// binding checks of every call go through it.
inline Field *findField(TupleData *t, Identifier name) {
  for (int32_t i = 0; i < t->count; i++)
    if (t->fields[i].name == name) return &t->fields[i];
  return nullptr;
}
Value *lookupField(Value tuple, Identifier name);
// The field at that position, or null when there is none. Inline: every
// read of an indexed element goes through it.
inline Field *fieldAt(Value tuple, int32_t position) {
  if (tuple.type != TTuple) return nullptr;
  if (position < 0 || position >= tuple.tuple->count) return nullptr;
  return &tuple.tuple->fields[position];
}
void makeEmptyTuple(RequestContext *ctx, Value *v);
void makeTuple(RequestContext *ctx, Value *v, int32_t capacity);
TupleData *newTupleData(RequestContext *ctx, int32_t capacity, int32_t count);
void growTuple(RequestContext *ctx, TupleData *t, int32_t capacity);
// A new Null field of that name at the end of the tuple. Inline: every
// argument of a call is bound through it.
inline Value *appendField(RequestContext *ctx, Value tuple, Identifier name) {
  TupleData *t = tuple.tuple;
  if (t->count >= t->capacity) growTuple(ctx, t, 2 * t->capacity + 3);
  Field *f = &t->fields[t->count++];
  f->name = name;
  f->value = kNullValue;
  return &f->value;
}
void resizeTuple(RequestContext *ctx, TupleData *t, int32_t count, int32_t capacity);
Field *insertFieldAfter(RequestContext *ctx, Value tuple, Field *f);
Field *insertFieldBefore(RequestContext *ctx, Value tuple, Field *f);
void deleteFieldByName(RequestContext *ctx, Value tuple, Identifier name);
void deleteFields(RequestContext *ctx, Value tuple, Field *start, int32_t n);

// The text of an Integer ("%d") or a Real ("%f": six decimals) into out,
// which has room for kRealTextSize bytes; returns its length.
int numberText(char *out, Value v);

// The value as text: a charged copy owned by the caller, or null. Releases a
// TEMPORARY String or Tuple argument.
char *evalexpr(RequestContext *ctx, Value v);

// Writes the value to the page output; mode 2 escapes markup in Strings.
void printValue(RequestContext *ctx, const Value &v, int mode);

void beginValues(RequestContext *ctx);
void closeValues(RequestContext *ctx);
