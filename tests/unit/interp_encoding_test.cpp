// Unit tests of HTML and URL encoding.
#include <string>

#include "base/encoding.h"
#include "base/io.h"
#include "interp_support.h"

namespace {

using EncodingTest = InterpTest;

// What writeHtml writes, captured in a text buffer.
std::string html(RequestContext *ctx, const char *text, bool escape, size_t max) {
  char out[256];
  TextBuffer b;
  initTextBuffer(&b, out, sizeof out);
  redirectOutputToString(ctx, &b);
  writeHtml(ctx, text, escape, max);
  restoreOutput(ctx);
  return out;
}

TEST_F(EncodingTest, MaximumLengthCountsSourceBytes) {
  EXPECT_EQ("abc", html(ctx, "abcdef", true, 3));
  EXPECT_EQ("a&lt;", html(ctx, "a<bc", true, 2));
  EXPECT_EQ("ab", html(ctx, "ab\0cd", true, 5));
  EXPECT_EQ("", html(ctx, "abc", true, 0));
}

TEST_F(EncodingTest, UrlEncodingIntoABuffer) {
  char out[64];
  TextBuffer b;
  initTextBuffer(&b, out, sizeof out);
  appendUrlEncoded(&b, "a b&c=d/\xe9");
  EXPECT_STREQ("a+b%26c%3dd%2f%e9", out);
  // The buffer's limit holds for escapes too.
  char small[4];
  initTextBuffer(&b, small, sizeof small);
  appendUrlEncoded(&b, "&&");
  EXPECT_STREQ("%26", small);
}

}  // namespace
