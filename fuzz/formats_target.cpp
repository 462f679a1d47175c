// Fuzz target: the field-format language, through the output tag with a
// computed format, as a page writes a value or a whole tuple.
//
// Input: a choice byte, the format up to the first NUL, then the value's
// bytes. Choice bits 0-2 give the value's type (Null, Integer, Real,
// Boolean, String, Tuple); bit 3 renders into text as <assign> does (the
// SQL style differs there); bit 4 names a form field that does not exist.
// A tuple's fields are separated by 0x1F (0x1E one level down); each field
// starts with its own type byte, and bit 3 of that byte leaves it unnamed.
#include <cstring>
#include <string>

#include "base/context.h"
#include "base/idents.h"
#include "base/value.h"
#include "frontend/source.h"
#include "fuzz/harness.h"
#include "interpreter/statements.h"

namespace {

struct Input {
  uint8_t choice;
  std::string format;
  std::string value;
};

Value makeValue(RequestContext *ctx, uint8_t type, const std::string &bytes, int depth);

// The fields of a tuple, one piece per separator of this depth.
Value makeTupleValue(RequestContext *ctx, const std::string &bytes, int depth) {
  Value t;
  makeEmptyTuple(ctx, &t);
  t.flags = TEMPORARY;
  char separator = depth == 0 ? '\x1f' : '\x1e';
  size_t start = 0, n = 0;
  while (start <= bytes.size() && n < 64) {
    size_t end = bytes.find(separator, start);
    if (end == std::string::npos) end = bytes.size();
    std::string piece = bytes.substr(start, end - start);
    start = end + 1;
    uint8_t type = piece.empty() ? 0 : static_cast<uint8_t>(piece[0]);
    std::string name = "f" + std::to_string(n++);
    Identifier id = type & 8 ? 0 : internName(ctx, name.c_str());
    Value *cell = appendField(ctx, t, id);
    storeValue(ctx, cell, makeValue(ctx, type, piece.empty() ? piece : piece.substr(1), depth + 1));
  }
  return t;
}

Value makeValue(RequestContext *ctx, uint8_t type, const std::string &bytes, int depth) {
  switch ((type & 7) % 6) {
    case 0:
      return kNullValue;
    case 1: {
      int32_t i = 0;
      memcpy(&i, bytes.data(), bytes.size() < sizeof i ? bytes.size() : sizeof i);
      return makeInteger(i);
    }
    case 2: {
      double d = 0;
      memcpy(&d, bytes.data(), bytes.size() < sizeof d ? bytes.size() : sizeof d);
      return makeReal(d);
    }
    case 3:
      return makeBoolean(!bytes.empty() && (bytes[0] & 1));
    case 4:
      return makeString(ctx, bytes.data(), static_cast<int32_t>(bytes.size()));
    default:
      if (depth >= 2) return makeString(ctx, bytes.data(), static_cast<int32_t>(bytes.size()));
      return makeTupleValue(ctx, bytes, depth);
  }
}

void writeFormatted(RequestContext *ctx, void *arg) {
  const Input *in = static_cast<const Input *>(arg);
  Value ff = ctx->values->ff;
  storeValue(ctx, appendField(ctx, ff, internName(ctx, "fmt")),
             makeString(ctx, in->format.data(), static_cast<int32_t>(in->format.size())));
  storeValue(ctx, appendField(ctx, ff, internName(ctx, "v")),
             makeValue(ctx, in->choice & 7, in->value, 0));
  const char *output = in->choice & 16 ? "<? ff.w ff.fmt>" : "<? ff.v ff.fmt>";
  std::string page = in->choice & 8 ? std::string("<assign s>") + output + "</assign><? s>" : output;
  Node *tree = parseText(ctx, page.c_str());
  runStatements(ctx, tree, kNullValue);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  Input in;
  in.choice = data[0];
  const char *rest = reinterpret_cast<const char *>(data + 1);
  size_t restSize = size - 1;
  const void *nul = memchr(rest, 0, restSize);
  size_t formatSize = nul ? static_cast<const char *>(nul) - rest : restSize;
  in.format.assign(rest, formatSize);
  if (nul) in.value.assign(rest + formatSize + 1, restSize - formatSize - 1);
  runRequest(writeFormatted, &in);
  return 0;
}
