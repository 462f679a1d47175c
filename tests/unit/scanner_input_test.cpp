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

// Tokens of the current scan until the end, described.
std::string rest(ScanTest &t) {
  std::string out;
  for (;;) {
    int token = nextToken(t.ctx);
    if (!out.empty()) out += " ";
    out += scantest::describe(t.ctx, token);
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

TEST_F(ScanTest, MarkupAcrossBufferFills) {
  // A "<" that starts no tag is joined with the name or byte after it; the
  // pieces straddle refills at every offset.
  std::string page, expect;
  for (int i = 0; i < 3000; i++) {
    std::string pad(static_cast<size_t>(i % 11), 'p');
    page += pad + "<td" + std::to_string(i) + ">< b></x><5";
    if (!pad.empty()) expect += "'" + pad + "' ";
    expect += "'<td" + std::to_string(i) + "' '>' '<b' '>' '</x' '>' '<5' ";
  }
  expect += "EOF";
  EXPECT_EQ(expect, scan(page.c_str()));
}

TEST_F(ScanTest, LongTokens) {
  // A text run longer than the buffer is one token.
  std::string run(100000, 'x');
  std::string page = run + "\n<? \"" + std::string(40000, 's') + "\" " + std::string(20000, 'n') + ">";
  start(page.c_str());
  ASSERT_EQ(TokHTMLText, nextToken(ctx));
  const TextNode *text = static_cast<const TextNode *>(ctx->scanBuffer->node);
  EXPECT_EQ(100001, text->length);
  EXPECT_EQ(TokOutput, nextToken(ctx));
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

// One scan of the page as "token@line:col" for every token that is no page
// text, and the text between them as one piece, followed by the recorded
// messages and marks. With runs, every token is followed by
// nextTokenAfterText on an empty list, as the parser calls it wherever text
// may follow (in any mode), and the piece is what the nodes it made hold.
// `textNodes` counts the text nodes behind the pieces: one per text token
// without runs.
std::string scanForRuns(ScanTest &t, const std::string &page, bool runs, int *textNodes) {
  t.clearMessages();
  t.ctx->errors->marking = true;
  t.start(page.c_str());
  std::string out, text;
  // The next token; text that comes before it joins `text`.
  auto next = [&]() {
    Node *head = nullptr, *tail = nullptr;
    int token = runs ? nextTokenAfterText(t.ctx, &head, &tail) : nextToken(t.ctx);
    if (token == TokHTMLText) head = t.ctx->scanBuffer->node;
    for (Node *n = head; n; n = n->next) {
      const TextNode *x = static_cast<const TextNode *>(n);
      EXPECT_EQ(TKtext, n->kind);
      text.append(x->text, static_cast<size_t>(x->length));
      ++*textNodes;
      if (!n->next && token != TokHTMLText) {
        EXPECT_EQ(tail, n);
      }
    }
    return token;
  };
  for (int guard = 0; guard < 1000000; guard++) {
    int token = next();
    if (token == TokHTMLText) {
      EXPECT_FALSE(runs) << "a run returned page text";
      continue;
    }
    if (!text.empty()) out += "'" + scantest::shown(text.data(), text.size()) + "' ";
    text.clear();
    out += scantest::describe(t.ctx, token);
    out += "@" + scantest::where(t.ctx->scanBuffer->position.word);
    // The "<" kept for the marks of a tag word to come, and the token's
    // characters.
    out += "<" + scantest::where(t.ctx->formats->lastOpen.word);
    const ScanBuffer *b = t.ctx->scanBuffer;
    out += "/" + scantest::shown(b->text, b->length) + " ";
    if (token == TokEndOfFile) break;
  }
  t.ctx->errors->marking = false;
  return out + "| " + t.messages();
}

TEST_F(ScanTest, TextRunsForTheParserEqualSingleTokens) {
  // Markup, keyword tags and end tags, names that are keywords in another
  // letter case or user tags, comments, tabs, a byte 127, blanks after
  // "<", unclosed tags and long runs, in pseudo-random
  // order, so that every piece meets every other one and the end of a
  // buffer fill at every offset.
  defineTag(ctx, TKdef, NoPosition, id("Foo"));
  defineTag(ctx, TKdefenv, NoPosition, id("Env"));
  static const char *const kPieces[] = {
      "text ", "<td>", "</td>", "<TR class=x>", "\n", "\t", "a/b", "// c\n", "/* c */",
      "<if x>", "</if>", "<? v>", "<foo 1>", "<env>", "</env>", "</Env>", "< p>", "<5",
      "</ x>", "<\\", "\x7f", "http://h/p", "<dbf t.a html>", "<ff x>", "<field>",
      "<includeonce>", "< /b>", "<a$b_1>", "</a_9>", "<", "</", "x\r\n", "<db head>",
      "<else>", "<let a = 1>", "<while x>", "</while>", "<?v>", "<?", "<def f a>", "</def>",
      "<assign a>", "</assign>", "</db>", "<dbquery q>", "<then>", "</mail>", "<? ?>",
      "<IF x>", "</If>", "<include>", "<return>", "<dbhead>", "<dbrow>", "<dbempty>",
      "<dbupdate>", "<dbstamp x>", "<dbsep>", "<let a = 1;>", "<let a = 1;  >",
      "<let a; b = 2>", "<let a;\n>", "<? 12 + x.y[3] != (a <= b) && !c || d>", "<? 1.5>",
      "<? 7.>", "<? f(a, -1) % 2 * 3 - 4 / 5 == 6>", "<? null true false emptytuple>",
      "<? x html>", "<? \"s\" quoted>", "<if a<b>", "<if a < b; let c = 1>", "<? a  >",
      "<dbf a>", "<dbf a quoted>", "<dbf t.a>", "<dbf t. a>", "<dbf  a>", "<dbf a html >",
      "<dbf a.b.c>", "<dbf a url>", "<dbf t.a input>", "<ff n quoted>", "<ff n html>",
      "<ff a.b>", "<ff n quoted >", "<ff n>", "<dbquery q1 >", "<dbquery 9x>", "<dbquery>",
      "<dbquery q_r>",
  };
  std::string page;
  unsigned r = 12345;
  for (int i = 0; i < 6000; i++) {
    r = r * 1103515245u + 12345u;
    page += kPieces[(r >> 16) % (sizeof kPieces / sizeof kPieces[0])];
    if (i % 500 == 0) page += std::string(9000 + i, 'x');
  }
  page += "<td<b>end";
  int tokens = 0, nodes = 0;
  std::string single = scanForRuns(*this, page, false, &tokens);
  std::string joined = scanForRuns(*this, page, true, &nodes);
  // The scans are long: the first difference, with what stands around it.
  size_t at = std::mismatch(single.begin(), single.end(), joined.begin(), joined.end()).first -
              single.begin();
  size_t from = at < 200 ? 0 : at - 200;
  EXPECT_EQ(single.substr(from, 400), joined.substr(from, 400)) << "at offset " << at;
  EXPECT_EQ(single.size(), joined.size());
  // Text after text mostly grew the node before it.
  EXPECT_LT(nodes, tokens / 2);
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
  EXPECT_EQ("'A' 'I' <? Ident(y) > 'B' EOF", rest(*this));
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
  EXPECT_EQ("'O' 'C' '.' EOF", rest(*this));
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
  EXPECT_EQ("'I' '" + tail + "' <? Ident(y) > EOF", rest(*this));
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
  EXPECT_EQ("'1' '2' '3' '4' '5' '6' '7' '8' '9' '10' '11' '12' '13' '14' '.' EOF", rest(*this));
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
  EXPECT_EQ("'a' 'b' EOF", rest(*this));
  EXPECT_EQ("1:11 File not found in search path: missing.tnx | 1:11 Include Path is \\n\\t\\t" +
                dir + "\\n\\t\\t" + dir + "/lib",
            messages());
  EXPECT_FALSE(ctx->errors->ok);
}

TEST_F(IncludeTest, FoundButUnreadableIsEmpty) {
  // A directory passes the search but delivers no bytes.
  mkdir((dir + "/d.tnx").c_str(), 0755);
  start("a<include d.tnx>b");
  EXPECT_EQ("'a' 'b' EOF", rest(*this));
  EXPECT_EQ("", messages());
}

TEST_F(IncludeTest, IncludeMarks) {
  write("inc.tnx", "I<includeonce>");
  ctx->errors->marking = true;
  // With marking on, an include-once file is read again: the display needs it.
  start("<include inc.tnx><include inc.tnx><include no.tnx>");
  EXPECT_EQ("'I' 'I' EOF", rest(*this));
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
  EXPECT_EQ("'P\\n' '\\t' <? Ident(x) > EOF", rest(*this));
  EXPECT_EQ(0, ctx->input->level);
}

TEST_F(IncludeTest, PageFileThatCannotBeOpened) {
  beginScanner(ctx, false);
  beginFile(ctx, (dir + "/none.tnx").c_str());
  EXPECT_EQ(ScanNotOpened, ctx->formats->errorCode);
  EXPECT_EQ(TokEndOfFile, nextToken(ctx));
}

}  // namespace
