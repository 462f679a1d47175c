// Input that spans many buffer fills, page files, and static includes.
#include "scanner_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/memory.h"

namespace {

using scantest::ScanTest;

// Tokens of the current scan until the end, described (page text joined).
std::string rest(ScanTest &t) {
  std::string out;
  bool afterText = false;
  for (;;) {
    int token = nextToken(t.ctx);
    scantest::appendToken(t.ctx, token, &afterText, &out);
    if (token == TokEndOfFile) return out;
  }
}

TEST_F(ScanTest, TokensAcrossBufferFills) {
  // Tags at every offset relative to the 8192-byte reads, so that words,
  // lookahead after include and two-byte operators straddle a refill.
  std::string page, expect;
  for (int i = 0; i < 3000; i++) {
    std::string pad(static_cast<size_t>(i % 13), 'p');
    page += pad + "<? name" + std::to_string(i) + " <= 1.5E+2><include >";
    if (!pad.empty()) expect += "'" + pad + "' ";
    expect += "<? Ident(name" + std::to_string(i) + ") <= Real(150) > <include > ";
  }
  expect += "EOF";
  EXPECT_EQ(expect, scan(page.c_str()));
  EXPECT_EQ("", messages());
}

TEST_F(ScanTest, TagsAfterTextAcrossBufferFills) {
  // Page text that ends at a keyword tag, an end tag or a user tag, at every
  // offset relative to the reads: the tag rules take the name that ended the
  // text from the text rule, and must read the same token as without it.
  defineTag(ctx, TKdef, NoPosition, id("Foo"));
  std::string page, expect;
  for (int i = 0; i < 3000; i++) {
    std::string pad(static_cast<size_t>(i % 13), 'p');
    page += pad + "<td><if x>" + pad + "</td></if><foo><FOO 1>";
    expect += "'" + pad + "<td>' <if Ident(x) > '" + pad +
              "</td>' </if <UserTag(Foo) > <UserTag(Foo) Int(1) > ";
  }
  expect += "EOF";
  EXPECT_EQ(expect, scan(page.c_str()));
  EXPECT_EQ("", messages());
}

TEST_F(ScanTest, MarkupAcrossBufferFills) {
  // A "<" that starts no tag is joined with the name or byte after it; the
  // pieces straddle refills at every offset.
  std::string page, expect = "'";
  for (int i = 0; i < 3000; i++) {
    std::string pad(static_cast<size_t>(i % 11), 'p');
    page += pad + "<td" + std::to_string(i) + ">< b></x><5";
    expect += pad + "<td" + std::to_string(i) + "><b></x><5";
  }
  expect += "' EOF";
  EXPECT_EQ(expect, scan(page.c_str()));
}

TEST_F(ScanTest, LongTokens) {
  // A text run longer than the buffer comes in pieces that end where the
  // bytes read end (page text never makes the buffer grow); they hold the
  // run as it stands.
  std::string run(100000, 'x');
  std::string page = run + "\n<? \"" + std::string(40000, 's') + "\" " + std::string(20000, 'n') + ">";
  start(page.c_str());
  std::string text;
  int token, pieces = 0;
  while ((token = nextToken(ctx)) == TokHTMLText) {
    const TextNode *piece = static_cast<const TextNode *>(ctx->scanBuffer->node);
    text.append(piece->text, static_cast<size_t>(piece->length));
    pieces++;
  }
  EXPECT_EQ(run + "\n", text);
  EXPECT_LT(pieces, 20);
  EXPECT_EQ(TokOutput, token);
  EXPECT_EQ("2:2", scantest::where(ctx->scanBuffer->position.word));
  // A string literal is cut at 32767 bytes.
  ASSERT_EQ(TokQuotedString, nextToken(ctx));
  EXPECT_EQ(32767, ctx->scanBuffer->string.str.length);
  ASSERT_EQ(TokIdent, nextToken(ctx));
  EXPECT_EQ(20000u, identifierLength(ctx, ctx->scanBuffer->ident));
  EXPECT_EQ(TokGreater, nextToken(ctx));
  EXPECT_EQ(TokEndOfFile, nextToken(ctx));
  EXPECT_EQ(TokEndOfFile, nextToken(ctx));  // and stays at the end
}

TEST_F(ScanTest, ManyLines) {
  std::string page;
  for (int i = 0; i < 70000; i++) page += "<if x>\n";
  start(page.c_str());
  int last = 0;
  uint32_t word = 0;
  for (int t; (t = nextToken(ctx)) != TokEndOfFile;) {
    last = t;
    word = ctx->scanBuffer->position.word;
  }
  EXPECT_EQ(TokHTMLText, last);
  // Lines wrap around beyond 65535.
  EXPECT_EQ(70000u % 65536u, positionLine(word));
}

TEST_F(ScanTest, NamesSeenAgainKeepTheirIdentifiers) {
  // Names of 1 to 20 bytes in changing letter case, many more than the
  // scanner keeps at hand, so that names come from its cache, from the
  // table and from both again after being pushed out, at every offset
  // relative to the buffer's end. Each must be the identifier the table
  // gives the spelling, and spellings that differ in case share one.
  std::string page;
  std::vector<std::string> spellings;
  for (int i = 0; i < 4000; i++) {
    int n = 1 + i % 20;
    std::string w;
    for (int j = 0; j < n; j++) w += static_cast<char>('a' + (i * 7 + j * 3) % 26);
    w[0] = 'v';
    w += std::to_string(i % 300);
    if (i % 3 == 1) w[0] = 'V';
    if (i % 5 == 2) w[w.size() > 2 ? 2 : 0] ^= 0x20;
    spellings.push_back(w);
    page += std::string(static_cast<size_t>(i % 17), ' ') + "<? " + w + ">";
  }
  start(page.c_str());
  size_t k = 0;
  for (int t; (t = nextToken(ctx)) != TokEndOfFile;) {
    if (t != TokIdent) continue;
    ASSERT_LT(k, spellings.size());
    const std::string &w = spellings[k++];
    EXPECT_EQ(internIdentifier(ctx, w.data(), w.size()), ctx->scanBuffer->ident) << w;
  }
  EXPECT_EQ(spellings.size(), k);
  EXPECT_EQ(id("VABC"), id("vabc"));
}

// A scratch directory for page and include files, which is the include path.
struct IncludeTest : ScanTest {
  std::string dir;
  IncludeTest() {
    const char *base = getenv("TNX_TEST_TMP");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tnxscan.XXXXXX";
    mkdir(base && *base ? base : "/tmp", 0755);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    dir = mkdtemp(buf.data());
    ctx->io->includePath = copyString(ctx, dir.c_str());
  }
  ~IncludeTest() override { system(("rm -rf '" + dir + "'").c_str()); }
  void write(const std::string &name, const std::string &text) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
};

TEST_F(IncludeTest, IncludedBytesStandInPlaceOfTheTag) {
  write("inc.tnx", "I<? y>");
  start("A<include inc.tnx >B");
  EXPECT_EQ("'AI' <? Ident(y) > 'B' EOF", rest(*this));
  EXPECT_EQ("", messages());
}

TEST_F(IncludeTest, PositionsNameTheIncludedFile) {
  write("inc.tnx", "\n<? y>");
  start("<include inc.tnx><? z>");
  ASSERT_EQ(TokHTMLText, nextToken(ctx));
  ASSERT_EQ(TokOutput, nextToken(ctx));
  EXPECT_EQ(dir + "\\inc.tnx", ctx->scanBuffer->position.file);
  EXPECT_EQ("2:2", scantest::where(ctx->scanBuffer->position.word));
  nextToken(ctx);
  nextToken(ctx);
  ASSERT_EQ(TokOutput, nextToken(ctx));
  EXPECT_STREQ(kDynamicTextName, ctx->scanBuffer->position.file);
  EXPECT_EQ("1:19", scantest::where(ctx->scanBuffer->position.word));
}

TEST_F(IncludeTest, IncludeOnceSkipsTheSameNameOnly) {
  write("once.tnx", "O<includeonce>");
  write("Once.tnx", "C<includeonce>");
  start("<include once.tnx><include once.tnx><include Once.tnx><include once.tnx>.");
  EXPECT_EQ("'OC.' EOF", rest(*this));
  EXPECT_TRUE(isIncludedOnce(ctx, "once.tnx"));
  EXPECT_TRUE(isIncludedOnce(ctx, "Once.tnx"));
  EXPECT_FALSE(isIncludedOnce(ctx, "ONCE.tnx"));
}

TEST_F(IncludeTest, IncludeOnceInThePageMarksNothing) {
  start("<includeonce>x");
  EXPECT_EQ("'x' EOF", rest(*this));
  EXPECT_EQ(nullptr, ctx->input->onceList);
}

TEST_F(IncludeTest, TextAfterAnIncludeIsStillTheText) {
  // More text than one read holds follows the include: once the include
  // has ended, the rest must come from the text, not from standard input.
  write("inc.tnx", "I");
  std::string tail(20000, 't');
  std::string page = "<include inc.tnx>" + tail + "<? y>";
  start(page.c_str());
  EXPECT_EQ("'I" + tail + "' <? Ident(y) > EOF", rest(*this));
}

TEST_F(IncludeTest, AnIncludeMayEndInsideATag) {
  write("open.tnx", "<if x");
  start("<include open.tnx> && y>T");
  EXPECT_EQ("<if Ident(x) && Ident(y) > 'T' EOF", rest(*this));
  EXPECT_EQ("", messages());
}

TEST_F(IncludeTest, NestedIncludes) {
  // The text is level 1; fourteen files nested in it reach level 15.
  for (int i = 1; i <= 14; i++)
    write("n" + std::to_string(i) + ".tnx",
          std::to_string(i) + (i < 14 ? "<include n" + std::to_string(i + 1) + ".tnx>" : ""));
  start("<include n1.tnx>.");
  EXPECT_EQ("'1234567891011121314.' EOF", rest(*this));
  EXPECT_EQ(1, ctx->input->level);
}

TEST_F(IncludeTest, NestingTooDeepEndsTheRun) {
  write("self.tnx", "<include self.tnx>");
  EXPECT_EXIT(
      {
        start("<include self.tnx>");
        rest(*this);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(IncludeTest, BadIncludeNameEndsTheRun) {
  write("x.txt", "X");
  EXPECT_EXIT(
      {
        start("<include x.txt>");
        rest(*this);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(IncludeTest, MissingInclude) {
  std::string path = dir + ";;" + dir + "/lib";
  ctx->io->includePath = copyString(ctx, path.c_str());
  start("a<include missing.tnx>b");
  EXPECT_EQ("'ab' EOF", rest(*this));
  EXPECT_EQ("1:11 File not found in search path: missing.tnx | 1:11 Include Path is \\n\\t\\t" +
                dir + "\\n\\t\\t" + dir + "/lib",
            messages());
  EXPECT_FALSE(ctx->errors->ok);
}

TEST_F(IncludeTest, FoundButUnreadableIsEmpty) {
  // A directory passes the search but delivers no bytes.
  mkdir((dir + "/d.tnx").c_str(), 0755);
  start("a<include d.tnx>b");
  EXPECT_EQ("'ab' EOF", rest(*this));
  EXPECT_EQ("", messages());
}

TEST_F(IncludeTest, IncludeMarks) {
  write("inc.tnx", "I<includeonce>");
  ctx->errors->marking = true;
  // With marking on, an include-once file is read again: the display needs it.
  start("<include inc.tnx><include inc.tnx><include no.tnx>");
  EXPECT_EQ("'II' EOF", rest(*this));
  std::string marks;
  for (const ErrorMessage *m = ctx->errors->head; m; m = m->next) {
    if (m->kind != MarkInclude && m->kind != MarkTagEnd) continue;
    marks += scantest::where(m->position) + " m" + std::to_string(m->kind);
    if (m->kind == MarkInclude) marks += "=" + std::string(m->info);
    marks += " ";
  }
  std::string found = dir + "\\inc.tnx";
  EXPECT_EQ("1:10 m12=" + found + " 1:18 m11 1:15 m11 1:27 m12=" + found + " 1:35 m11 1:15 m11 " +
                "1:44 m12= 1:51 m11 ",
            marks);
  ctx->errors->marking = false;
}

TEST_F(IncludeTest, PageFile) {
  write("page.tnx", "P\n\t<? x>");
  beginScanner(ctx, false);
  beginFile(ctx, (dir + "/page.tnx").c_str());
  ASSERT_EQ(ScanOk, ctx->formats->errorCode);
  setTextMode(ctx);
  EXPECT_EQ("'P\\n\\t' <? Ident(x) > EOF", rest(*this));
  EXPECT_EQ(0, ctx->input->level);
}

TEST_F(IncludeTest, PageFileThatCannotBeOpened) {
  beginScanner(ctx, false);
  beginFile(ctx, (dir + "/none.tnx").c_str());
  EXPECT_EQ(ScanNotOpened, ctx->formats->errorCode);
  EXPECT_EQ(TokEndOfFile, nextToken(ctx));
}

}  // namespace
