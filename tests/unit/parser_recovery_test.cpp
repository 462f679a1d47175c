// Error recovery on whole pages: the messages a page author sees, with their
// positions and info texts, and the tree the parser completes.
#include "parser_support.h"

#include "frontend/syntaxmessages.h"

namespace {

using Case = PageCase;

class RecoveryTest : public ParserTest {
 public:
  void check(const Case *cases, size_t n) { checkPages(cases, n, false); }
};

const char kExpressionStart[] =
    "Ident Integer Real QuotedString - null emptytuple ( true false ! ";

TEST_F(RecoveryTest, MissingEndTags) {
  const Case cases[] = {
      {"<if x>T", "[(if x [\"T\"])]",
       "1:8 syntax error\n"
       "1:8 Syntax error, expected tokens: /if\n"
       "1:8 token inserted: </if\n"},
      {"<def f>x", "[(def f [] [\"x\"])]",
       "1:9 syntax error\n"
       "1:9 Syntax error, expected tokens: /def\n"
       "1:9 token inserted: </def\n"},
      {"<defenv f>x", "[(defenv f [] [\"x\"])]",
       "1:12 syntax error\n"
       "1:12 Syntax error, expected tokens: /defenv\n"
       "1:12 token inserted: </defenv\n"},
      {"<dbquery q>select", "[(query q [\"select\"])]",
       "1:18 syntax error\n"
       "1:18 Syntax error, expected tokens: /db\n"
       "1:18 token inserted: </db\n"},
      // The end tag the page misses is named: /if wins over <else and /while.
      // Completing the if needs no report of its own: the parser is still
      // repairing when it inserts </while.
      {"<while a><if b>x", "[(while a [(if b [\"x\"])])]",
       "1:17 syntax error\n"
       "1:17 Syntax error, expected tokens: /if\n"
       "1:17 token inserted: </if\n"
       "1:17 token inserted: </while\n"},
      // The end tags of include, shell and mail take a ">" of their own.
      {"<include>x", "[(include [\"x\"])]",
       "1:11 syntax error\n"
       "1:11 Syntax error, expected tokens: /include\n"
       "1:11 token inserted: </include\n"
       "1:11 token inserted: >\n"},
  };
  check(cases, std::size(cases));
}

TEST_F(RecoveryTest, WrongEndTagIsDroppedUpToTheRestartPoint) {
  const Case cases[] = {
      // No configuration on the way to acceptance takes </if: it is dropped.
      {"<while x>y</if>", "[(while x [\"y\"])]",
       "1:12 syntax error\n"
       "1:12 Syntax error, expected tokens: /while\n"
       "1:16 restart point\n"
       "1:16 token inserted: </while\n"},
      // "]" fits nowhere; b does (as a statement after the tag), so the parse
      // restarts there and the inserted ">" turns the rest of the tag to text.
      {"<let a ] b>tail", "[(let a) \" \" \">tail\"]",
       "1:8 syntax error\n"
       "1:8 Syntax error, expected tokens: > = + - * / % [ . ( , < == != && || <= >= \n"
       "1:10 restart point\n"
       "1:10 token inserted: >\n"},
  };
  check(cases, std::size(cases));
}

TEST_F(RecoveryTest, ErrorsDeepInsideNestedTags) {
  // An error at every level of deep nesting: each one is reported and
  // recovered exactly as the same error at the top would be, however many
  // levels below it the recovery has already been through, and the end
  // closes every level.
  const int n = 150;
  std::string text, tree, expect;
  for (int k = 1; k <= n; k++) {
    text += "<if x></while>\n";
    std::string line = std::to_string(k);
    expect += line + ":8 syntax error\n" + line + ":8 Syntax error, expected tokens: /if\n" +
              line + ":15 restart point\n";
  }
  // Each if holds its line's newline and the next level.
  for (int k = 1; k <= n; k++) tree = "(if x [\"\\n\"" + (tree.empty() ? "" : " " + tree) + "])";
  std::string end = std::to_string(n + 1) + ":1 ";
  expect += end + "syntax error\n" + end + "Syntax error, expected tokens: /if\n";
  for (int k = 1; k <= n; k++) expect += end + "token inserted: </if\n";
  EXPECT_EQ("[" + tree + "]", page(text.c_str()));
  EXPECT_EQ(expect, messages());
}

TEST_F(RecoveryTest, InsertedTokens) {
  const struct {
    const char *page;
    const char *tree;
    std::string messages;
  } cases[] = {
      // A let with "a =" and then ">": the value is the inserted Integer 0.
      {"<let a = >", "[(let (= a 0))]",
       std::string("1:10 syntax error\n1:10 Syntax error, expected tokens: ")
           .append(kExpressionStart)
           .append("\n1:10 token inserted: Integer\n")},
      // Three names in an output tag: after the inserted ">" the rest of the
      // tag is page text, and the third name became a blank of it.
      {"<? a b c>rest", "[(formatexpr a b) \" \" \">rest\"]",
       "1:8 syntax error\n"
       "1:8 Syntax error, expected tokens: > + - * / % [ . < == != && || <= >= \n"
       "1:8 token inserted: >\n"},
      // At the end of input the inserted ">" has no lookahead to replace.
      // (A format expression could still follow the value.)
      {"<? a", "[a]",
       "1:5 unexpected end of file\n"
       "1:5 syntax error\n"
       "1:5 Syntax error, expected tokens: Ident Integer Real QuotedString > + - * / % null "
       "emptytuple [ . ( true false < == != && || <= >= ! \n"
       "1:5 token inserted: >\n"},
      // One report for the whole repair: > and </if are both inserted.
      {"<if x", "[(if x [])]",
       "1:6 unexpected end of file\n"
       "1:6 syntax error\n"
       "1:6 Syntax error, expected tokens: > + - * / % [ . ( < == != && || <= >= \n"
       "1:6 token inserted: >\n"
       "1:6 token inserted: </if\n"},
  };
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(page(c.page), c.tree) << c.page;
    EXPECT_EQ(messages(), c.messages) << c.page;
  }
}

TEST_F(RecoveryTest, LiteralConditionNeedsParentheses) {
  page("<if 1>x</if>");
  std::string m = messages();
  EXPECT_EQ(m.substr(0, m.find('\n') + 1), "1:6 syntax error\n");
  TearDown();
  SetUp();
  EXPECT_EQ(page("<if (1)>x</if>"), "[(if 1 [\"x\"])]");
  EXPECT_EQ(messages(), "");
  EXPECT_TRUE(ok());
}

TEST_F(RecoveryTest, EmptyPage) {
  EXPECT_EQ(page(""), "[]");
  EXPECT_EQ(messages(), "");
  EXPECT_TRUE(ok());
  EXPECT_EQ(ctx->parseResult->tree, nullptr);
}

TEST_F(RecoveryTest, InsertedGreaterSwitchesToTextAndMarksTheTagEnd) {
  ctx->errors->marking = true;
  page("<? a b c>rest");
  int marks = 0;
  for (ErrorMessage *m = ctx->errors->head; m; m = m->next)
    if (m->kind == MarkTagEnd && m->position == positionWord(1, 8)) marks++;
  EXPECT_EQ(marks, 1);
}

// Driven from tokens, where the source sees each call the parser makes.
TEST_F(RecoveryTest, EveryErrorStartsOneRecovery) {
  EXPECT_EQ(tokens("<let a = > <let b = >"), "[(let (= a 0)) (let (= b 0))]");
  EXPECT_EQ(errorCount, 2);
  EXPECT_EQ(textModeCalls, 0);
  // The third name, scanned inside the tag, became a blank of page text.
  EXPECT_EQ(tokens("<? a b c"), "[(formatexpr a b) \" \"]");
  EXPECT_EQ(errorCount, 1);
  EXPECT_EQ(textModeCalls, 1);  // for the inserted ">"
}

TEST_F(RecoveryTest, InsertedTokensHaveDefaultAttributes) {
  // An inserted Ident is identifier 0 and an inserted QuotedString is empty.
  EXPECT_EQ(tokens("<let a . >"), "[(let (select a -))]");
  EXPECT_EQ(tokens("<def > </def"), "[(def - [] [])]");
  // The definition made of an inserted name is in the table under 0.
  ASSERT_NE(lookupTag(ctx, 0), nullptr);
  EXPECT_EQ(lookupTag(ctx, 0)->kind, TKdef);
}

}  // namespace
