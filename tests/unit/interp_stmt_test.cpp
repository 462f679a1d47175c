// Unit tests of statement execution.
#include <cstring>

#include "base/io.h"
#include "base/page.h"
#include "interp_support.h"
#include "interpreter/calls.h"
#include "interpreter/stack.h"

namespace {

using StatementsTest = InterpTest;

// The nested renderToText must put b back as the current buffer, so the "b" written afterwards
// joins the "a" in outer. The second rendering starts with no redirection, so it must leave none
// behind rather than bring b back.
TEST_F(StatementsTest, RenderingsNestAndRestoreTheOuterBuffer) {
  char outer[64], inner[64];
  TextBuffer b;
  initTextBuffer(&b, outer, sizeof outer);
  redirectOutputToString(ctx, &b);
  appendText(&b, "a");
  renderToText(ctx, inner, 10, parse("<? 1 + 1>x"), kNullValue);
  EXPECT_EQ(&b, currentTextBuffer(ctx));
  putString(ctx, "b", ctx->io->out);
  restoreOutput(ctx);
  EXPECT_STREQ("2x", inner);
  EXPECT_STREQ("ab", outer);
  renderToText(ctx, inner, 10, parse("y"), kNullValue);
  EXPECT_EQ(nullptr, currentTextBuffer(ctx));
}

// Two contexts of one process (as a persistent run has one after another,
// and the tests side by side) each keep where their output goes.
TEST_F(StatementsTest, ARedirectionBelongsToItsOwnContext) {
  RequestContext *other = createContext();
  char *written = nullptr;
  size_t size = 0;
  // The memory stream sets written and size only when it is flushed or closed, and the buffer it
  // allocates belongs to the test, which frees it at the end.
  FILE *stream = open_memstream(&written, &size);
  ASSERT_NE(nullptr, stream);
  other->io->out = stream;

  char storage[16];
  TextBuffer b;
  initTextBuffer(&b, storage, sizeof storage);
  redirectOutputToString(ctx, &b);
  putString(other, "other", other->io->out);
  // The digits 1, then 23, reach storage through ctx although other is redirected in between,
  // which is how "123" shows that the two contexts share no redirection.
  print(ctx, ctx->io->out, "%i", 1);
  EXPECT_EQ(nullptr, currentTextBuffer(other));

  FILE *file = tmpfile();
  ASSERT_NE(nullptr, file);
  redirectOutputToFile(other, file);
  putChars(ctx, "23", 2, ctx->io->out);
  putChar(other, '!', other->io->out);
  restoreOutput(ctx);
  restoreOutput(other);

  fflush(stream);
  EXPECT_EQ("other", std::string(written, size));
  EXPECT_STREQ("123", storage);
  rewind(file);
  EXPECT_EQ('!', fgetc(file));
  EXPECT_EQ(EOF, fgetc(file));
  fclose(file);
  // other->io->out still names the stream, so the context is destroyed before the stream is
  // closed, and the buffer is freed last because closing may still write to it.
  destroyContext(other);
  fclose(stream);
  free(written);
}

// Pieces of every length from 0 to 40 into a stream whose odd-sized buffer
// fills part way through many of them: the short pieces are copied into the
// buffer directly, the others and those that do not fit go through the
// library, and every byte arrives once and in order.
TEST_F(StatementsTest, PiecesOfEveryLengthReachTheStreamWhole) {
  FILE *file = tmpfile();
  ASSERT_NE(nullptr, file);
  static char buffer[37];
  setvbuf(file, buffer, _IOFBF, sizeof buffer);
  FILE *saved = ctx->io->out;
  ctx->io->out = file;
  std::string expected;
  for (int round = 0; round < 3; round++) {
    for (size_t n = 0; n <= 40; n++) {
      std::string piece;
      // The first letter shifts with length and round, so lost or swapped pieces change the text:
      // n = 2 in round 0 gives offsets 14 and 15, the piece "op".
      for (size_t i = 0; i < n; i++) piece += static_cast<char>('a' + (n * 7 + i + round) % 26);
      putChars(ctx, piece.data(), n, ctx->io->out);
      expected += piece;
    }
  }
  // readBackAndClose closes the file, so the context must have its own stream back first.
  ctx->io->out = saved;
  EXPECT_EQ(expected, readBackAndClose(file));
}

TEST_F(StatementsTest, RenderingKeepsAtMostSizeCharacters) {
  char text[8];
  // The size counts characters without the NUL, so 5 needs six bytes of text; the filler makes a
  // missing terminator show up as trailing # characters.
  memset(text, '#', sizeof text);
  renderToText(ctx, text, 5, parse("abcdefgh"), kNullValue);
  EXPECT_STREQ("abcde", text);
}

TEST_F(StatementsTest, TheBufferKnowsWhenTextWasDroppedAtItsLimit) {
  struct Case {
    const char *what;
    void (*write)(RequestContext *, TextBuffer *);
    bool cut;
  };
  static const Case cases[] = {
      {"exactly full", [](RequestContext *, TextBuffer *b) { appendText(b, "abcd"); }, false},
      {"one more", [](RequestContext *, TextBuffer *b) { appendText(b, "abcde"); }, true},
      {"a character at the limit",
       [](RequestContext *, TextBuffer *b) {
         appendText(b, "abcd");
         appendChar(b, 'e');
       },
       true},
      {"an empty text at the limit",
       [](RequestContext *, TextBuffer *b) {
         appendText(b, "abcd");
         appendText(b, "");
       },
       false},
      {"a print that fits",
       [](RequestContext *ctx, TextBuffer *b) {
         redirectOutputToString(ctx, b);
         print(ctx, stdout, "%i", 1234);
       },
       false},
      {"a print that does not",
       [](RequestContext *ctx, TextBuffer *b) {
         redirectOutputToString(ctx, b);
         print(ctx, stdout, "%i", 12345);
       },
       true},
  };
  for (const Case &c : cases) {
    // Room for four characters and the NUL: "abcd" and 1234 fill it without a cut, while "abcde"
    // and 12345 are one character too long.
    char storage[5];
    TextBuffer b;
    initTextBuffer(&b, storage, sizeof storage);
    c.write(ctx, &b);
    // The print cases leave ctx pointing at b, which ends with this round, so the redirection is
    // undone after each case.
    restoreOutput(ctx);
    EXPECT_EQ(c.cut, b.cut) << c.what;
    EXPECT_LE(strlen(storage), 4u) << c.what;
  }
}

TEST_F(StatementsTest, ListEndClearsThePositionAndResultsStopTheList) {
  ctx->page->position = makePosition(9, 9, "x");
  EXPECT_EQ(RunContinue, runStatements(ctx, parse("<let a = 1>"), kNullValue));
  EXPECT_EQ(0u, ctx->page->position.word);
  EXPECT_EQ(RunBreak, runStatements(ctx, parse("<let b = 1><break><let c = 1>"), kNullValue));
  // c must not exist: local gives the error value for an unknown name, so TError shows that the
  // list stopped at the break.
  EXPECT_EQ(TError, local("c").type);
  EXPECT_EQ(RunReturn, runStatements(ctx, parse("<while true><return></while>"), kNullValue));
  EXPECT_EQ(RunReturnValue, runStatements(ctx, parse("<return 4>"), kNullValue));
  EXPECT_EQ(4, ctx->scopes->pageFrame.returnValue.integer);
  // A break leaves the innermost loop only; the loop itself continues the list.
  EXPECT_EQ(RunContinue, runStatements(ctx, parse("<while true><break></while>"), kNullValue));
}

TEST_F(StatementsTest, ComputedSourceRunsInTheCurrentFrame) {
  run("<let x = 2>");
  EXPECT_EQ(RunContinue, InterpretString(ctx, "<let y = x * 3>", kNullValue));
  EXPECT_EQ(6, local("y").integer);
  EXPECT_EQ(RunBreak, InterpretString(ctx, "<break>", kNullValue));
  Value notText = makeInteger(5);
  interpretValue(ctx, notText, kNullValue);
}

TEST_F(StatementsTest, FramesGoBackToTheCallerAfterEveryCall) {
  run("<def f a><let inner = a><return a + 1></def><defenv e><defbody></defenv>");
  Frame *page = ctx->scopes->currentFrame;
  EXPECT_EQ("2", run("<? f(1)>"));
  EXPECT_EQ(page, ctx->scopes->currentFrame);
  // The environment body runs in the caller's frame, so seen stays behind as a page variable,
  // while f's inner went away with the frame of its call.
  EXPECT_EQ("in", run("<e><let seen = \"in\"><? seen></e>"));
  EXPECT_EQ(page, ctx->scopes->currentFrame);
  EXPECT_EQ("in", text(local("seen")));
  EXPECT_EQ(TError, local("inner").type);
}

TEST_F(StatementsTest, EveryCallChargesItsBudget) {
  run("<def t></def>");
  int32_t before = ctx->io->memoryLeft;
  run("<t>");
  EXPECT_LE(ctx->io->memoryLeft, before - static_cast<int32_t>(kCallCharge));
}

TEST_F(StatementsTest, AnExhaustedStackEndsTheRequestAtTheCall) {
  run("<def t></def>");
  Node *call = parse("<t>");
  // Pretend the floor lies above this frame: every call is then too deep.
  setStackFloor(ctx->scopes, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + (1 << 20));
  // The exit happens in the child process of the death test, so this process goes on and must put
  // the floor back to 0 before teardown.
  EXPECT_EXIT(runStatements(ctx, call, kNullValue), ::testing::ExitedWithCode(1), "");
  setStackFloor(ctx->scopes, 0);
}

// Runs as the callback of runOnLargeStack, while both floors are set; arg is the caller's int
// counter, which shows that the callback ran exactly once.
void countCalls(RequestContext *ctx, void *arg) {
  *static_cast<int *>(arg) += 1;
  EXPECT_NE(0u, ctx->scopes->stackFloor);
  // Calls stop the margin above the floor.
  EXPECT_EQ(ctx->scopes->stackFloor + kCallMargin, ctx->scopes->callFloor);
}

TEST_F(StatementsTest, LargeStackRunWatchesItsStackOnlyWhileRunning) {
  int calls = 0;
  runOnLargeStack(ctx, countCalls, &calls);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0u, ctx->scopes->stackFloor);
  EXPECT_EQ(0u, ctx->scopes->callFloor);
}

}  // namespace
