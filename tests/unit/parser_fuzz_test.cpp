// Random token sequences: whatever the input, the parse ends, builds a tree
// and reports each recovery once with its expected tokens.
#include "parser_support.h"

#include <random>

#include "frontend/syntaxmessages.h"

namespace {

// Feeds the parser 3000 random sequences of 1 to 40 words and checks what must hold for input that
// has no known right tree. The message list and the error counter have to agree, and a round
// without errors may hold text messages only. The trees are not compared, and a parse that did not
// end would show up as a hang.
const char *const kWords[] = {
    "<if", "x", "1", "2.5", "'s'", "\"t\"", ">", "</if", "<while", "</while", "<let", "=",
    "+", "-", "*", "/", "%", "(", ")", ",", "[", "]", ".", "<?", "<def", "</def", "<defenv",
    "</defenv", "<dbquery:q", "<dbquery", "dbSection:head", "dbSection:empty", "</db",
    "<dbupdate:update", "<include", "</include", "<shell", "</shell", "<mail", "</mail",
    "<assign", "</=", "<ifempty", "<then", "<else", "<return", "<break", "<defbody",
    "<UserTag:t", "<UserEnvironment:e", "</UserEnvironment:e", "</UserEnvironment:f",
    "dbf:dbfname:f", "null", "true", "false", "emptytuple", "!", "==", "!=", "&&", "||",
    "<=", ">=", "<", "len", "TOKinpfield", "TOKchars", "html",
};

TEST_F(ParserTest, RandomTokenSequencesAlwaysFinish) {
  // The constant seed repeats the same sequences on each run, so a failure can be reproduced from
  // the printed sequence.
  std::mt19937 random(20261218);
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 3000; round++) {
    std::string sequence;
    int n = length(random);
    for (int i = 0; i < n; i++) {
      if (i) sequence += ' ';
      sequence += kWords[pick(random)];
    }
    TearDown();
    SetUp();
    tokens(sequence.c_str());
    int syntaxErrors = 0;
    bool expectNext = false;
    for (ErrorMessage *m = ctx->errors->head; m; m = m->next) {
      // A syntax error sets the flag, and the message directly after it must then be the list of
      // expected tokens.
      if (expectNext) {
        EXPECT_EQ(m->code, CodeExpectedTokens) << sequence;
        expectNext = false;
      }
      if ((m->kind == MsgCoded || m->kind == MsgCodedInfo) && m->code == CodeSyntaxError) {
        syntaxErrors++;
        expectNext = true;
      }
    }
    EXPECT_EQ(syntaxErrors, errorCount) << sequence;
    if (errorCount == 0) {
      // Without recovery only the checks of calls and end tags report.
      for (ErrorMessage *m = ctx->errors->head; m; m = m->next)
        EXPECT_TRUE(m->kind == MsgText || m->kind == MsgTextInfo) << sequence;
    }
  }
}

}  // namespace
