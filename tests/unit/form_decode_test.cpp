// Form decoding of texts in memory, through the real scanner: the tuple's
// shape, the value buffer's limit and the recorded messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/context.h"
#include "base/idents.h"
#include "base/value.h"
#include "driver/context.h"
#include "errors/messages.h"
#include "frontend/formdecode.h"
#include "frontend/source.h"

namespace {

struct FormDecodeTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~FormDecodeTest() override { destroyContext(ctx); }

  Value decode(const std::string &text) {
    beginDynamicText(ctx, text.c_str());
    return decodeForm(ctx);
  }

  // name=value; per field, nested tuples in parentheses.
  std::string show(Value v) {
    if (v.type == TString) return std::string(v.str.text ? v.str.text : "", v.str.length);
    if (v.type != TTuple) return "<" + std::string(kTypeNames[v.type]) + ">";
    std::string out;
    for (int32_t i = 0; i < v.tuple->count; i++) {
      const Field &f = v.tuple->fields[i];
      out += identifierText(ctx, f.name);
      out += f.value.type == TTuple ? "=(" + show(f.value) + ");" : "=" + show(f.value) + ";";
    }
    return out;
  }

  int messageCount() {
    int n = 0;
    for (ErrorMessage *m = ctx->errors->head; m; m = m->next) n++;
    return n;
  }
};

TEST_F(FormDecodeTest, ShapesOfTheTuple) {
  struct Case {
    const char *input, *expected;
  } cases[] = {
      {"a=1&b=x+y%21", "a=1;b=x y!;"},
      {"a.b=1&a.c=2", "a=(b=1;c=2;);"},
      // The first spelling of a name in the request is kept.
      {"Qq=1&qQ=2", "Qq=2;"},
      {"Flag&x=1", "Flag=;x=1;"},
      {"v=1%0D%0A2", "v=1\n2;"},
      {"a=x\ny\n", "a=xy;"},
      {"&&a=1&&", "a=1;"},
      {"x=1=2", "x=1=2;"},
      {"=5&b=1", "b=1;"},
      {"a b=1&a%20b=2&a+b=3", "a b=1;a%20b=2;a+b=3;"},
      {"c=%41%4a%4A", "c=AJJ;"},
      // A String first part gives way to the tuple, and a tuple to a later
      // plain pair: the later pair wins either way.
      {"a=1&a.b=2", "a=(b=2;);"},
      {"a.b=1&a=2", "a=2;"},
      {"a.b.c=1&a.b.d=2&a.e=3", "a=(b=(c=1;d=2;);e=3;);"},
      // Empty name parts are left out.
      {"a..b=1", "a=(b=1;);"},
      {"a.=3", "a=3;"},
      {".a=1", "a=1;"},
      {"", ""},
  };
  for (const Case &c : cases) {
    Value v = decode(c.input);
    ASSERT_EQ(TTuple, v.type);
    EXPECT_EQ(0, v.flags) << c.input;
    EXPECT_EQ(c.expected, show(v)) << c.input;
    releaseValue(ctx, &v);
  }
}

TEST_F(FormDecodeTest, AValueWithoutPiecesIsAnEmptyString) {
  Value v = decode("Flag");
  Value *f = lookupField(v, internName(ctx, "flag"));
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(TString, f->type);
  EXPECT_EQ(0, f->str.length);
  releaseValue(ctx, &v);
}

TEST_F(FormDecodeTest, IllegalEscapeIsRecordedAndDropped) {
  int before = messageCount();
  Value v = decode("a=1%zz&b=%4&c=%");
  EXPECT_EQ("a=1zz;b=4;c=;", show(v));
  EXPECT_EQ(before + 3, messageCount());
  releaseValue(ctx, &v);
}

TEST_F(FormDecodeTest, ManyFieldsKeepTheirOrder) {
  std::string input, expected;
  for (int i = 0; i < 45; i++) {
    input += "f" + std::to_string(i) + "=" + std::to_string(i) + "&";
    expected += "f" + std::to_string(i) + "=" + std::to_string(i) + ";";
  }
  Value v = decode(input);
  EXPECT_EQ(expected, show(v));
  releaseValue(ctx, &v);
}

// The value buffer holds 32768 bytes; a value stays below that.
TEST_F(FormDecodeTest, ValueBufferLimit) {
  struct Case {
    std::string value;
    int32_t length;   // of the decoded value
    char last;        // its last byte, 0 when empty
  } cases[] = {
      {std::string(32767, 'a'), 32767, 'a'},
      // One run of ordinary bytes is one piece: too long, it is lost whole.
      {std::string(32768, 'a'), 0, 0},
      // Pieces that still fit go in; the first that does not is left out.
      {std::string(32766, 'a') + "%41%42", 32767, 'A'},
      // After a lost piece, smaller ones may still go in.
      {std::string(40000, 'a') + "%41+", 2, ' '},
  };
  for (const Case &c : cases) {
    Value v = decode("v=" + c.value + "&w=1");
    Value *f = lookupField(v, internName(ctx, "v"));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(c.length, f->str.length) << c.value.size();
    if (c.length) {
      EXPECT_EQ(c.last, f->str.text[c.length - 1]);
    }
    Value *w = lookupField(v, internName(ctx, "w"));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, w->str.length);
    releaseValue(ctx, &v);
  }
}

// The request's own input: a GET query string is delivered in one read of
// the scanner's first size, so a longer one is cut there.
TEST_F(FormDecodeTest, LongQueryStringIsDecodedWhole) {
  std::string query = "a=" + std::string(9000, 'x') + "&b=1";
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", query.c_str(), 1);
  Value v = decodeForm(ctx);
  unsetenv("REQUEST_METHOD");
  unsetenv("QUERY_STRING");
  Value *a = lookupField(v, internName(ctx, "a"));
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(9000, a->str.length);
  Value *b = lookupField(v, internName(ctx, "b"));
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("1", b->str.text);
  releaseValue(ctx, &v);
}

}  // namespace
