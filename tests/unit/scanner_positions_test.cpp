// Token positions with the tab rule, and the marks of the source display.
#include "scanner_support.h"

#include "frontend/syntaxmessages.h"

#include <string>
#include <vector>

namespace {

using scantest::ScanTest;
using scantest::where;

// Scans the text and returns "line:col" of every token.
std::vector<std::string> positions(ScanTest &t, const char *text) {
  t.start(text);
  std::vector<std::string> out;
  for (;;) {
    int token = nextToken(t.ctx);
    out.push_back(where(t.ctx->scanBuffer->position.word));
    if (token == TokEndOfFile) break;
  }
  return out;
}

TEST_F(ScanTest, TokenPositionsFollowLinesAndTabStops) {
  struct Case {
    const char *page;
    std::vector<std::string> at;
  } cases[] = {
      // A tab in column 1 puts the "<" in column 9 and the tag word after it.
      // Page text up to a tag is one token, at its first byte.
      {"a\nb\n\t<if x>", {"1:1", "3:10", "3:13", "3:14", "3:15"}},
      {"12345678\t<? y>", {"1:1", "1:18", "1:20", "1:21", "1:22"}},
      {"1234567\t<? y>", {"1:1", "1:10", "1:12", "1:13", "1:14"}},
      {"ab\n\t<? y>", {"1:1", "2:10", "2:12", "2:13", "2:14"}},
      {"<? \"a\tb\" c>", {"1:2", "1:4", "1:12", "1:13", "1:14"}},
      {"<? a /*\n\t*/ b>", {"1:2", "1:4", "2:12", "2:13", "2:14"}},
      {"<? 'x\ny>", {"1:2", "1:4", "2:1", "2:2", "2:3"}},
      // Tokens read over several words stand where their tag word starts.
      {"<dbf t.f>", {"1:2", "1:10"}},
      {"<dbquery q>", {"1:2", "1:11", "1:12"}},
      {"<db  head>", {"1:2", "1:11"}},
  };
  for (auto &c : cases) EXPECT_EQ(c.at, positions(*this, c.page)) << c.page;
}

TEST_F(ScanTest, PositionsCarryTheSourceName) {
  start("<? x>");
  nextToken(ctx);
  EXPECT_STREQ(kDynamicTextName, ctx->scanBuffer->position.file);
}

TEST_F(ScanTest, MarksWhenMarkingIsOn) {
  struct Case {
    const char *page;
    const char *marks;
  } cases[] = {
      {"<if x>", "1:1 m10 | 1:2 m10 | 1:7 m11"},
      {"\t<? \"s\" /* c */>",
       "1:9 m10 | 1:10 m10 | 1:12 m15 | 1:15 m16 | 1:16 m13 | 1:23 m14 | 1:24 m11"},
      {"a // c\n", "1:3 m13 | 1:7 m14"},
      {"<else><then>", "1:1 m10 | 1:2 m10 | 1:7 m11 | 1:7 m10 | 1:8 m10 | 1:13 m11"},
      {"<let a; b>", "1:1 m10 | 1:2 m10 | 1:11 m11"},
      // No tag-word marks for db, dbf and ff; the end of a section tag and of
      // a query without a name are marked.
      {"<dbf f><ff g>", ""},
      {"<db head>", "1:10 m11"},
      {"<db>", "1:5 m11"},
      {"<dbquery>", "1:1 m10 | 1:2 m10 | 1:10 m11 | 1:10 m11"},
      {"<? \"abc\n>", "1:1 m10 | 1:2 m10 | 1:4 m15 | 1:8 m16 | 2:2 m11"},
  };
  for (auto &c : cases) {
    clearMessages();
    ctx->errors->marking = true;
    scan(c.page);
    std::string all = messages();
    // Only the marks: drop messages such as "missing db section kind".
    std::string marks;
    for (const ErrorMessage *m = ctx->errors->head; m; m = m->next) {
      if (m->kind < MarkTagWord) continue;
      if (!marks.empty()) marks += " | ";
      marks += where(m->position) + " m" + std::to_string(m->kind);
    }
    EXPECT_EQ(c.marks, marks) << c.page << " / " << all;
  }
  ctx->errors->marking = false;
}

TEST_F(ScanTest, MarksDoNotCountAsErrors) {
  ctx->errors->marking = true;
  scan("<if x>a</if><? \"s\">");
  EXPECT_NE(nullptr, ctx->errors->head);
  EXPECT_TRUE(ctx->errors->ok);
  ctx->errors->marking = false;
}

TEST_F(ScanTest, NoMarksWhenMarkingIsOff) {
  scan("<if x>/* c */<? \"s\">");
  EXPECT_EQ(nullptr, ctx->errors->head);
}

}  // namespace
