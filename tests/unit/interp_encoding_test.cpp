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

// What writeHtml writes into a stream whose buffer has `buffered` bytes:
// with room enough the text is escaped straight into the buffer, with less
// it goes through the run-by-run path.
std::string htmlToStream(RequestContext *ctx, const char *text, bool escape, size_t max,
                         size_t buffered) {
  FILE *file = tmpfile();
  if (!file) return "(no file)";
  static char buffer[1 << 12];
  setvbuf(file, buffer, _IOFBF, buffered);
  FILE *saved = ctx->io->out;
  ctx->io->out = file;
  // A stream sets up its buffer on the first write.
  putChars(ctx, "[", 1, file);
  writeHtml(ctx, text, escape, max);
  ctx->io->out = saved;
  return readBackAndClose(file).substr(1);
}

TEST_F(EncodingTest, MaximumLengthCountsSourceBytes) {
  EXPECT_EQ("abc", html(ctx, "abcdef", true, 3));
  EXPECT_EQ("a&lt;", html(ctx, "a<bc", true, 2));
  EXPECT_EQ("ab", html(ctx, "ab\0cd", true, 5));
  EXPECT_EQ("", html(ctx, "abc", true, 0));
}

// Every position of a markup character and of a NUL in texts of up to 11
// bytes, cut at every length, both with and without escaping, into a text
// buffer and into streams with and without room for escaping in place: the
// text is scanned several bytes at a time, and a run must end exactly where
// a byte of its own says so or where the length does.
TEST_F(EncodingTest, RunsEndAtEveryPositionAndLength) {
  const char marks[] = {'<', '&', '"', '>', '^', '\0'};
  for (size_t length = 1; length <= 11; length++) {
    for (size_t at = 0; at < length; at++) {
      for (char mark : marks) {
        std::string text(length, 'x');
        for (size_t i = 0; i < length; i++) text[i] = static_cast<char>('a' + i);
        text[at] = mark;
        for (size_t max = 0; max <= length + 1; max++) {
          for (bool escape : {false, true}) {
            std::string expected;
            for (size_t i = 0; i < max && i < length && text[i]; i++) {
              char c = text[i];
              if (!escape) expected += c;
              else if (c == '<') expected += "&lt;";
              else if (c == '>') expected += "&gt;";
              else if (c == '&') expected += "&amp;";
              else if (c == '"') expected += "&quot;";
              else if (c == '^') expected += "&icirc;";
              else expected += c;
            }
            EXPECT_EQ(expected, html(ctx, text.c_str(), escape, max))
                << text << " cut at " << max << (escape ? " escaped" : "");
            for (size_t buffered : {sizeof(char[1 << 12]), size_t{37}})
              EXPECT_EQ(expected, htmlToStream(ctx, text.c_str(), escape, max, buffered))
                  << text << " cut at " << max << (escape ? " escaped" : "") << " into "
                  << buffered;
          }
        }
      }
    }
  }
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
