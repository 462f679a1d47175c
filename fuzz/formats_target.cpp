// Fuzz target: the field-format language, through the output tag with a
// computed format, as a page writes a value or a whole tuple.
//
// Input: a choice byte, the format up to the first NUL, then the value's
// bytes. Choice bits 0-2 give the value's type (Null, Integer, Real,
// Boolean, String, Tuple); bit 3 renders into text as <assign> does (the
// SQL style differs there); bit 4 names a form field that does not exist.
// A tuple's fields are separated by 0x1F (0x1E one level down); each field
// starts with its own type byte, and bit 3 of that byte leaves it unnamed.
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/idents.h"
#include "base/value.h"
#include "frontend/source.h"
#include "fuzz/harness.h"
#include "interpreter/statements.h"

namespace {

// Bytes of the input. The request may end fatally at any allocation, and a
// fatal end jumps over destructors, so nothing below owns memory of the
// C++ library.
struct Bytes {
  const char *data;
  size_t size;
};

struct Input {
  uint8_t choice;
  Bytes format;
  Bytes value;
};

Value makeValue(RequestContext *ctx, uint8_t type, Bytes bytes, int depth);

Value makeTupleValue(RequestContext *ctx, Bytes bytes, int depth) {
  Value t;
  makeEmptyTuple(ctx, &t);
  t.flags = TEMPORARY;
  char separator = depth == 0 ? '\x1f' : '\x1e';
  size_t start = 0, n = 0;
  while (start <= bytes.size && n < 64) {
    const void *found = memchr(bytes.data + start, separator, bytes.size - start);
    size_t end = found ? static_cast<const char *>(found) - bytes.data : bytes.size;
    Bytes piece{bytes.data + start, end - start};
    start = end + 1;
    uint8_t type = piece.size == 0 ? 0 : static_cast<uint8_t>(piece.data[0]);
    char name[16];
    snprintf(name, sizeof name, "f%zu", n++);
    Identifier id = type & 8 ? 0 : internName(ctx, name);
    Value *cell = appendField(ctx, t, id);
    Bytes rest = piece.size == 0 ? piece : Bytes{piece.data + 1, piece.size - 1};
    storeValue(ctx, cell, makeValue(ctx, type, rest, depth + 1));
  }
  return t;
}

Value makeValue(RequestContext *ctx, uint8_t type, Bytes bytes, int depth) {
  switch ((type & 7) % 6) {
    case 0:
      return kNullValue;
    case 1: {
      int32_t i = 0;
      memcpy(&i, bytes.data, bytes.size < sizeof i ? bytes.size : sizeof i);
      return makeInteger(i);
    }
    case 2: {
      double d = 0;
      memcpy(&d, bytes.data, bytes.size < sizeof d ? bytes.size : sizeof d);
      return makeReal(d);
    }
    case 3:
      return makeBoolean(bytes.size > 0 && (bytes.data[0] & 1));
    case 4:
      return makeString(ctx, bytes.data, static_cast<int32_t>(bytes.size));
    default:
      if (depth >= 2) return makeString(ctx, bytes.data, static_cast<int32_t>(bytes.size));
      return makeTupleValue(ctx, bytes, depth);
  }
}

void writeFormatted(RequestContext *ctx, void *arg) {
  const Input *in = static_cast<const Input *>(arg);
  Value ff = ctx->values->ff;
  storeValue(ctx, appendField(ctx, ff, internName(ctx, "fmt")),
             makeString(ctx, in->format.data, static_cast<int32_t>(in->format.size)));
  storeValue(ctx, appendField(ctx, ff, internName(ctx, "v")),
             makeValue(ctx, in->choice & 7, in->value, 0));
  const char *output = in->choice & 16 ? "<? ff.w ff.fmt>" : "<? ff.v ff.fmt>";
  char page[64];
  snprintf(page, sizeof page, in->choice & 8 ? "<assign s>%s</assign><? s>" : "%s", output);
  Node *tree = parseText(ctx, page);
  runStatements(ctx, tree, kNullValue);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const char *rest = reinterpret_cast<const char *>(data + 1);
  size_t restSize = size - 1;
  const void *nul = memchr(rest, 0, restSize);
  size_t formatSize = nul ? static_cast<const char *>(nul) - rest : restSize;
  Input in{data[0], {rest, formatSize}, {rest + formatSize, 0}};
  if (nul) in.value = {rest + formatSize + 1, restSize - formatSize - 1};
  runRequest(writeFormatted, &in);
  return 0;
}
