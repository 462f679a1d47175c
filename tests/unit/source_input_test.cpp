// Source input: pieces of a dynamic text, nesting levels, the form input of
// a request, the two parse entry points, and the table of open files.
#include "scanner_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/io.h"
#include "base/memory.h"
#include "frontend/system.h"

namespace {

using scantest::ScanTest;

// Checks where the scanner's characters come from and what the parse entry points leave behind.
// readSource serves a text in memory or the form input of a request, and the input mode becomes
// Exhausted when that runs out; an opened file adds a nesting level with its own name. The tests
// prepare environment variables, standard input or scratch files, then look at the bytes, tokens
// or tree and at the state in the request context. The last test checks that destroying a context
// closes its files.
TEST_F(ScanTest, DynamicTextComesInPiecesOfTheAskedSize) {
  beginDynamicText(ctx, "0123456789");
  char buf[16];
  EXPECT_EQ(4u, readSource(ctx, 0, buf, 4));
  EXPECT_EQ("0123", std::string(buf, 4));
  EXPECT_EQ(4u, readSource(ctx, 0, buf, 4));
  EXPECT_EQ(ReadingText, ctx->input->mode);
  EXPECT_EQ(2u, readSource(ctx, 0, buf, 4));
  EXPECT_EQ("89", std::string(buf, 2));
  // The short piece of 2 already marks the end; no further read is needed to reach this mode.
  EXPECT_EQ(Exhausted, ctx->input->mode);
  EXPECT_EQ(0u, readSource(ctx, 0, buf, 4));
}

TEST_F(ScanTest, InputStartsWithTheFormPending) { EXPECT_EQ(FormPending, ctx->input->mode); }

TEST_F(ScanTest, NestingLevelsAndNames) {
  resetNesting(ctx);
  beginDynamicText(ctx, "x");
  EXPECT_EQ(1, ctx->input->level);
  EXPECT_STREQ(kDynamicTextName, ctx->input->fileNames[1]);
  EXPECT_EQ(nullptr, ctx->input->includeNames[1]);
  char self[] = "/proc/self/exe";
  int slot = openSource(ctx, self);
  ASSERT_GT(slot, 2);
  EXPECT_EQ(2, ctx->input->level);
  EXPECT_STREQ(self, ctx->input->fileNames[2]);
  EXPECT_NE(self, ctx->input->fileNames[2]);  // a copy
  closeSource(ctx, slot);
  EXPECT_EQ(1, ctx->input->level);
  EXPECT_EQ(nullptr, fileStream(ctx, slot));
  // Back in the text: positions name it again.
  start("<? x>");
  nextToken(ctx);
  EXPECT_STREQ(kDynamicTextName, ctx->scanBuffer->position.file);
  resetNesting(ctx);
  EXPECT_EQ(0, ctx->input->level);
  EXPECT_EQ(nullptr, ctx->input->fileNames[1]);
}

TEST_F(ScanTest, OpenSourceThatFails) {
  resetNesting(ctx);
  EXPECT_LT(openSource(ctx, "/nonexistent/x.tnx"), 1);
  // A failed open adds no level, though the mode is ReadingFile all the same.
  EXPECT_EQ(0, ctx->input->level);
  EXPECT_EQ(ReadingFile, ctx->input->mode);
}

TEST_F(ScanTest, IncludeOnceListComparesBytes) {
  EXPECT_FALSE(isIncludedOnce(ctx, "Head.tnx"));
  markIncludedOnce(ctx, "Head.tnx");
  EXPECT_TRUE(isIncludedOnce(ctx, "Head.tnx"));
  // Neither another case nor a shorter name counts as the same file.
  EXPECT_FALSE(isIncludedOnce(ctx, "head.tnx"));
  EXPECT_FALSE(isIncludedOnce(ctx, "Head.tn"));
}

// The form input of a request, read the way the form decoder reads it.
struct FormInputTest : ScanTest {
  std::string bodyFile;
  // Environment variables belong to the whole process, so they are removed lest a later test read
  // them. The file name is empty unless body() was called.
  ~FormInputTest() override {
    unsetenv("REQUEST_METHOD");
    unsetenv("QUERY_STRING");
    unsetenv("CONTENT_LENGTH");
    if (!bodyFile.empty()) remove(bodyFile.c_str());
  }
  // Standard input holds the bytes.
  void body(const std::string &text) {
    bodyFile = std::string(getenv("TNX_TEST_TMP") ? getenv("TNX_TEST_TMP") : "/tmp") +
               "/tnxbody." + std::to_string(getpid());
    mkdir(getenv("TNX_TEST_TMP") ? getenv("TNX_TEST_TMP") : "/tmp", 0755);
    FILE *f = fopen(bodyFile.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    ASSERT_NE(nullptr, freopen(bodyFile.c_str(), "rb", stdin));
  }
  // The size must not exceed the 256 bytes of buf. The loop ends at the first read that returns 0.
  std::string readAll(size_t size) {
    std::string out;
    char buf[256];
    for (size_t n; (n = readSource(ctx, 0, buf, size)) > 0;) out.append(buf, n);
    return out;
  }
};

TEST_F(FormInputTest, QueryStringOfAGet) {
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", "a=1&b=2", 1);
  EXPECT_EQ("a=1&b=2", readAll(5));  // in pieces of the size asked for, not cut
  EXPECT_EQ(Exhausted, ctx->input->mode);
}

TEST_F(FormInputTest, BodyOfAPostIsCounted) {
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("CONTENT_LENGTH", "5", 1);
  body("ab\ncdefgh\n");
  // The five bytes are a, b, the newline, c and d: a newline counts like any other byte, and the
  // rest is not delivered.
  EXPECT_EQ("ab\ncd", readAll(200));
  EXPECT_EQ(Exhausted, ctx->input->mode);
}

TEST_F(FormInputTest, MethodNamesAreCaseSensitive) {
  setenv("REQUEST_METHOD", "Post", 1);
  setenv("CONTENT_LENGTH", "2", 1);
  body("x=1\ny=2\n");
  // "Post" is not taken for POST, so the length of 2 does not apply and all 8 bytes arrive.
  EXPECT_EQ("x=1\ny=2\n", readAll(200));
}

TEST_F(FormInputTest, DecodedThroughTheFormModes) {
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", "a=x+y%21&b", 1);
  resetNesting(ctx);
  beginScanner(ctx, true);
  EXPECT_EQ(ModeForm, scanMode(ctx));
  std::string out;
  for (int t; (t = nextToken(ctx)) != TokEndOfFile;) out += scantest::describe(ctx, t) + " ";
  // The plus sign becomes a blank and %21 an exclamation mark, each as a value token of its own; b
  // has no equals sign and yields only a name.
  EXPECT_EQ("name(a) value(x) value( ) value(y) value(!) & name(b) ", out);
}

TEST_F(ScanTest, ParseText) {
  Node *tree = parseText(ctx, "a<if x>b</if>");
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(TKtext, tree->kind);
  ASSERT_NE(nullptr, tree->next);
  EXPECT_EQ(TKifbool, tree->next->kind);
  EXPECT_STREQ(kDynamicTextName, tree->next->file);
  EXPECT_TRUE(ctx->errors->ok);
  // Messages go to the list; the flag is left to the caller.
  parseText(ctx, "<if x>");
  EXPECT_NE(nullptr, ctx->errors->head);
}

struct ParseFileTest : ScanTest {
  std::string dir;
  ParseFileTest() {
    // mkdtemp writes the chosen name into its argument, hence an array and not a string literal.
    char tmpl[] = "/tmp/tnxparse.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~ParseFileTest() override { system(("rm -rf '" + dir + "'").c_str()); }
  void write(const std::string &name, const std::string &text) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
};

TEST_F(ParseFileTest, FindsAndParsesThePage) {
  write("page.tnx", "<? 1>\n");
  Node *tree = parseFile(ctx, "page.tnx", dir.c_str(), true);
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(TKconst, tree->kind);
  // The recorded name joins directory and page with a backslash, though write() created the file
  // with a slash.
  EXPECT_EQ(dir + "\\page.tnx", tree->file);
  EXPECT_TRUE(ctx->errors->ok);
  EXPECT_EQ(0, ctx->input->level);
}

TEST_F(ParseFileTest, NotFoundRecordsNothing) {
  EXPECT_EQ(nullptr, parseFile(ctx, "none.tnx", dir.c_str(), true));
  EXPECT_EQ(nullptr, ctx->errors->head);
}

TEST_F(ParseFileTest, WithErrorsTheTreeOnlyWhenErrorsAreNotShown) {
  write("bad.tnx", "<if x>T");
  ctx->errors->marking = true;
  Node *tree = parseFile(ctx, "bad.tnx", dir.c_str(), false);
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(TKifbool, tree->kind);
  EXPECT_FALSE(ctx->errors->ok);
  EXPECT_FALSE(ctx->errors->marking);  // switched off after every parse
  // Removes the messages of the first parse, so that the second starts without them.
  clearMessages();
  testing::internal::CaptureStdout();
  // The last argument asks for errors to be shown: the tree is then withheld and the message
  // printed to standard output.
  EXPECT_EQ(nullptr, parseFile(ctx, "bad.tnx", dir.c_str(), true));
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, shown.find("Syntax error, expected tokens")) << shown;
}

// A request that ends while it reads files (a fatal error in an include or
// the settings) leaves them in the table; its context closes them.
TEST(FileTable, TheContextClosesTheFilesLeftOpen) {
  RequestContext *ctx = createContext();
  int first = openFile(ctx, "/proc/self/exe");
  int second = openFile(ctx, "/proc/self/exe");
  ASSERT_GT(first, 2);
  ASSERT_GT(second, 2);
  closeFile(ctx, first);
  destroyContext(ctx);
  // The file number is also the descriptor number, so F_GETFD fails once it is closed. Nothing may
  // be opened between destroyContext and these checks, as a new file could take the same number.
  EXPECT_EQ(-1, fcntl(first, F_GETFD));
  EXPECT_EQ(-1, fcntl(second, F_GETFD));
  EXPECT_EQ(EBADF, errno);
}

}  // namespace
