// Recording syntax messages: info texts, the expected-token list and marks.
#include "scanner_support.h"

#include <algorithm>
#include "frontend/syntaxmessages.h"

namespace {

using scantest::ScanTest;

// The table pairs a list with the whole buffer after the call. A list holding a known word shrinks
// to that one name, without its "<" and the blank. "</while </if " gives "/if" although </while
// comes first: the function's own order decides, not the place in the list.
TEST(ExpectedTokens, ReducedToTheMissingEndTag) {
  struct Case {
    const char *list, *shown;
  } cases[] = {
      {"</def </defenv ", "/defenv"},
      {"</def Ident ", "/def"},
      {"</while </if ", "/if"},
      {"<else </if ", "/if"},
      // The first word of the order that the list holds decides.
      {"</UserEnvironment <else ", "else"},
      {"</def </while ", "/def"},
      {"</db </include </shell </mail ", "/db"},
      {"</shell </mail ", "/shell"},
      {"</mail Ident ", "/mail"},
      {"</UserEnvironment > ", "/UserEnvironment"},
      // The end tag of assign is named </=: nothing to reduce.
      {"</= Ident ", "</= Ident "},
      {"Ident Integer ", "Ident Integer "},
      {"", ""},
  };
  for (const Case &c : cases) {
    char text[256];
    // The reduction edits its argument in place, so it needs a writable copy; c.list points at a
    // string literal.
    snprintf(text, sizeof text, "%s", c.list);
    simplifyExpectedTokens(text);
    EXPECT_STREQ(c.shown, text) << c.list;
  }
}

TEST(ExpectedTokens, ListInCodeOrderCutBeforeTheLimit) {
  int codes[TokCount];
  // Index and token code are made equal, so the checks below can look names up in kTokenNames by
  // position.
  for (int i = 0; i < TokCount; i++) codes[i] = i;
  char out[256];
  expectedTokenList(codes, 3, out);
  EXPECT_STREQ("_EndOfFile Ident Integer ", out);
  // All names together must exceed the 256 bytes, or the cut checked below would not happen.
  expectedTokenList(codes, TokCount, out);
  size_t n = strlen(out);
  EXPECT_LT(n, 256u);
  // Cut after a complete name: the next name would not have fitted.
  ASSERT_GT(n, 0u);
  EXPECT_EQ(' ', out[n - 1]);
  std::string all;
  for (int i = 0; i < TokCount; i++) all += std::string(kTokenNames[i]) + " ";
  EXPECT_EQ(all.substr(0, n), std::string(out));
  // Every complete name ends in one blank, so the number of blanks in out is the index of the
  // first name left out.
  size_t next = strlen(kTokenNames[std::count(out, out + n, ' ')]);
  // The name, its blank and the terminating NUL must not have fitted: with n = 250 and a name of
  // 5, the text would take 256 bytes and leave none for the NUL.
  EXPECT_GE(n + next + 1, 256u);
}

TEST_F(ScanTest, InfoTexts) {
  char out[kInfoBufferSize];
  struct Case {
    Info info;
    const char *text;
  } cases[] = {
      {noInfo(), ""},
      {infoInt32(-42), ": -42"},
      {Info{InfoInt16, 7, nullptr, 0}, ": 7"},
      {infoChar('A'), ": A"},
      {infoText("name.tnx"), ": name.tnx"},
      {infoText(nullptr), ""},
      {infoIdent(internName(ctx, "Foo")), ": Foo"},
      {infoPathList("a;;b"), "\n\t\ta\n\t\tb"},
      {infoPathList(";a;"), "\n\t\ta"},
      {infoPathList(""), ""},
      {Info{99, 0, nullptr, 0}, "info class: 99"},
  };
  for (const Case &c : cases) EXPECT_STREQ(c.text, formatInfo(ctx, c.info, out));
  std::string longPath;
  for (int i = 0; i < 200; i++) longPath += "dir" + std::to_string(i) + ";";
  // With a newline and two tabs before each, dir0 to dir199 make 1690 characters. The result must
  // fill the buffer up to its NUL, so a much larger kInfoBufferSize needs a longer list here.
  EXPECT_EQ(size_t{kInfoBufferSize - 1}, strlen(formatInfo(ctx, infoPathList(longPath.c_str()), out)));
}

TEST_F(ScanTest, RecordedKinds) {
  uint32_t at = positionWord(3, 5);
  recordCoded(ctx, CodeSyntaxError, SevError, at, "f");
  // The token list is reduced while it is recorded, here even without a blank after its last word.
  recordCodedInfo(ctx, CodeExpectedTokens, SevInfo, at, "f", infoText("</while </if "));
  recordTextInfo(ctx, "illegal character", SevError, at, "f", infoChar('A'));
  recordTextInfo(ctx, "Invalid closing tag", SevError, at, "f", infoIdent(internName(ctx, "bar")));
  // Code 9 has no text of its own and falls back to " error code: 9", which explains the two
  // blanks in the expected line.
  recordCodedInfo(ctx, 9, SevError, at, "f", noInfo());
  EXPECT_EQ(
      "3:5 syntax error | 3:5 Syntax error, expected tokens: /if | 3:5 illegal character: A | "
      "3:5 Invalid closing tag: bar | 3:5  error code: 9",
      messages());
  const ErrorMessage *m = ctx->errors->head;
  EXPECT_EQ(MsgCoded, m->kind);
  EXPECT_EQ(MsgCodedInfo, m->next->kind);
  EXPECT_EQ(MsgCodedInfo, m->next->next->kind);  // illegal character is coded
  EXPECT_EQ(CodeIllegalChar, m->next->next->code);
  EXPECT_EQ(MsgTextInfo, m->next->next->next->kind);
  EXPECT_EQ(SevInfo, m->next->severity);
  EXPECT_FALSE(ctx->errors->ok);
}

TEST_F(ScanTest, MarksStandAfterTheirTokenAndKeepOk) {
  // The last argument is added to the column: 7 + 1 gives 2:8. The include mark takes no such
  // offset and stays at 2:3, with the file name as its info.
  recordMark(ctx, MarkTagEnd, positionWord(2, 7), "f", 1);
  recordIncludeMark(ctx, "lib\\x.tnx", positionWord(2, 3), "f");
  EXPECT_EQ("2:8 m11 | 2:3 m12lib\\x.tnx", messages());
  EXPECT_TRUE(ctx->errors->ok);
}

TEST_F(ScanTest, FatalTextMessageEndsTheRun) {
  // The statement runs in a child process that must end with exit code 1; a plain return would
  // fail the test. The empty pattern accepts any error output.
  EXPECT_EXIT(recordTextInfo(ctx, "Include filenames must  be relative and must end on .tnx",
                             SevFatal, positionWord(1, 1), "f", infoText("x.txt")),
              ::testing::ExitedWithCode(1), "");
}

}  // namespace
