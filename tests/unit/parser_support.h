// Test support for the parser: a token-array source, page parsing through
// the scanner, and one-line forms of trees and recorded messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/memory.h"
#include "driver/context.h"
#include "errors/messages.h"
#include "frontend/parser.h"
#include "frontend/scanattr.h"
#include "frontend/source.h"
#include "frontend/tokens.h"
#include "frontend/tree.h"
#include "frontend/treeprint.h"
#include "frontend/usertags.h"

// Reads a token list written as words: token names (`<if`, `>`, `+`, `null`),
// "page text", 'strings', numbers, names (Ident), and the tokens with a
// payload as `<UserTag:foo`, `<UserEnvironment:foo`, `</UserEnvironment:foo`,
// `<dbquery:q`, `<dbupdate:stamp`, `dbSection:head`, `dbf:dbfnamehtml:t.f`.
// Token i stands at line 1, column i + 1; the end of input follows.
class TokenList {
 public:
  // Splits the source at spaces and turns each piece into one entry right away, so the list is
  // fixed before parsing begins. Quoted pieces may hold spaces, know no escapes, and run to the
  // end of the source if the closing quote is absent.
  TokenList(RequestContext *ctx, const char *source) : ctx_(ctx) {
    const char *p = source;
    while (*p) {
      while (*p == ' ') p++;
      if (!*p) break;
      std::string word;
      if (*p == '"' || *p == '\'') {
        char q = *p++;
        while (*p && *p != q) word += *p++;
        if (*p) p++;
        add(q == '"' ? TokHTMLText : TokQuotedString, word);
        continue;
      }
      while (*p && *p != ' ') word += *p++;
      addWord(word);
    }
    // The end token makes the vector non-empty, which next() relies on. After three words it
    // stands at column 4.
    ScanBuffer end{};
    end.position = makePosition(1, static_cast<unsigned>(tokens_.size() + 1), "t");
    tokens_.push_back({TokEndOfFile, end});
  }

  // The returned source keeps a pointer to this object, so the list must stay alive and in place
  // until parsing is done.
  TokenSource source() {
    return TokenSource{&TokenList::next, &TokenList::textMode, &TokenList::defaultAttr, this};
  }
  int textModeCalls = 0;

 private:
  struct Entry {
    int token;
    ScanBuffer attr;
  };

  // Takes the column from the number of entries so far, so it has to be called before the token's
  // own push_back: with two tokens stored, the new one gets column 3.
  ScanBuffer at() {
    ScanBuffer b{};
    b.position = makePosition(1, static_cast<unsigned>(tokens_.size() + 1), "t");
    return b;
  }

  Identifier id(const std::string &s) { return internIdentifier(ctx_, s.data(), s.size()); }

  // Stores page text as a text node and a quoted string as a string value, both made with the
  // context. Other token kinds would get only a position.
  void add(int token, const std::string &text) {
    ScanBuffer b = at();
    if (token == TokHTMLText)
      b.node = makeTextNode(ctx_, text.data(), static_cast<int>(text.size()), b.position);
    if (token == TokQuotedString)
      b.string = makeString(ctx_, text.data(), static_cast<int32_t>(text.size()));
    tokens_.push_back({token, b});
  }

  static NodeKind kindOf(const std::string &word) {
    static const struct {
      const char *word;
      NodeKind kind;
    } kinds[] = {
        {"head", TKhead}, {"top", TKtop}, {"body", TKbody}, {"rowbegin", TKrowbegin},
        {"column", TKcolumn}, {"rowend", TKrowend}, {"foot", TKfoot}, {"sep", TKsep},
        {"empty", TKempty}, {"update", TKupdate}, {"database", TKdatabase},
        {"stamp", TKstamp}, {"field", TKfield}, {"fname", TKfname},
        {"plombfname", TKplombfname}, {"dbfname", TKdbfname},
        {"dbfnamehtml", TKdbfnamehtml}, {"dbfnametext", TKdbfnametext},
        {"dbfnameurl", TKdbfnameurl}, {"dbfnameinput", TKdbfnameinput},
        {"dbfdbhtml", TKdbfdbhtml}, {"ffname", TKffname}, {"ffnamequoted", TKffnamequoted},
        {"ffhstv", TKffhstv},
    };
    for (const auto &k : kinds)
      if (word == k.word) return k.kind;
    // Records a test failure without stopping; the fallback kind lets the rest of the list still
    // be built.
    ADD_FAILURE() << "unknown kind word " << word;
    return TKtext;
  }

  // Tries the forms in order: payload after a colon, bare `<dbquery`, token name, number,
  // identifier. A word with a colon but an unlisted head falls through to the later forms.
  void addWord(const std::string &word) {
    ScanBuffer b = at();
    size_t colon = word.find(':');
    std::string head = word.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : word.substr(colon + 1);
    if (colon != std::string::npos && head.size() > 0) {
      if (head == "<UserTag" || head == "<UserEnvironment" || head == "</UserEnvironment") {
        b.ident = id(rest);
        tokens_.push_back({head == "<UserTag"           ? TokUserTag
                           : head == "<UserEnvironment" ? TokUserEnvironment
                                                        : TokEndUserEnvironment,
                           b});
        return;
      }
      if (head == "<dbquery") {
        b.kind = TKquery;
        b.ident = id(rest);
        tokens_.push_back({TokDbquery, b});
        return;
      }
      // The word after the colon serves twice: `dbSection:head` gets the kind TKhead and the
      // identifier "head".
      if (head == "<dbupdate" || head == "dbSection") {
        b.kind = kindOf(rest);
        b.ident = id(rest);
        tokens_.push_back({head == "dbSection" ? TokDbSection : TokDbupdate, b});
        return;
      }
      // `dbf:dbfnamehtml:t.f` gives kind TKdbfnamehtml, qualifier "t" and identifier "f". Without
      // a dot there is no qualifier, and without a second colon both names stay zero.
      if (head == "dbf") {
        size_t c2 = rest.find(':');
        b.kind = kindOf(rest.substr(0, c2));
        std::string names = c2 == std::string::npos ? "" : rest.substr(c2 + 1);
        size_t dot = names.find('.');
        if (dot != std::string::npos) {
          b.qualifier = id(names.substr(0, dot));
          names = names.substr(dot + 1);
        }
        if (!names.empty()) b.ident = id(names);
        tokens_.push_back({TokDbfname, b});
        return;
      }
    }
    // Comes before the name table because a token pushed from there carries no kind.
    if (word == "<dbquery") {
      b.kind = TKquery;
      tokens_.push_back({TokDbquery, b});
      return;
    }
    for (int t = 0; t < TokCount; t++) {
      // These tokens need a value, so their table names are not accepted as words; such a word
      // ends up as an identifier.
      if (t == TokIdent || t == TokInteger || t == TokReal) continue;
      if (word == kTokenNames[t]) {
        tokens_.push_back({t, b});
        return;
      }
    }
    if (isdigit(static_cast<unsigned char>(word[0]))) {
      // The dot alone decides: "1.5" becomes a real, while "1e3" becomes the integer 1, since atoi
      // stops at the letter.
      if (word.find('.') != std::string::npos) {
        b.real = atof(word.c_str());
        tokens_.push_back({TokReal, b});
      } else {
        b.integer = atoi(word.c_str());
        tokens_.push_back({TokInteger, b});
      }
      return;
    }
    // Whatever matched nothing above is a name, so a misspelt token name shows up as an identifier
    // in the tree and not as a failure here.
    b.ident = id(word);
    tokens_.push_back({TokIdent, b});
  }

  // Copies the entry into the context's scan buffer, where the parser finds attributes. The index
  // stops at the last entry, so reading past the end keeps returning TokEndOfFile.
  static int next(RequestContext *ctx, void *state) {
    TokenList *self = static_cast<TokenList *>(state);
    const Entry &e = self->tokens_[self->index_];
    if (self->index_ + 1 < self->tokens_.size()) self->index_++;
    *ctx->scanBuffer = e.attr;
    self->current_ = e.attr.position;
    return e.token;
  }
  // Only counts the request: the tokens are already fixed, so there is no scanning mode to switch.
  static void textMode(RequestContext *, void *state) {
    static_cast<TokenList *>(state)->textModeCalls++;
  }
  // Fills the scan buffer for a token that is not taken from the list. It gets the position of the
  // token last delivered, or NoPosition before the first, and a quoted string gets an empty value.
  static void defaultAttr(RequestContext *ctx, void *state, int token) {
    ScanBuffer b{};
    b.position = static_cast<TokenList *>(state)->current_;
    if (token == TokQuotedString) b.string = makeString(ctx, "", 0);
    *ctx->scanBuffer = b;
  }

  RequestContext *ctx_;
  std::vector<Entry> tokens_;
  size_t index_ = 0;
  // Position of the last token handed out by next(), kept for defaultAttr().
  Position current_ = NoPosition;
};

// A row of a table of pages: the tree the page parses into and the messages
// it records ("" for none).
struct PageCase {
  const char *page;
  const char *tree;
  // Must be "" and not null when nothing is expected, as checkPages() looks at its first
  // character. Otherwise each message ends in a newline, as messages() writes them.
  const char *messages;
};

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx = createContext(); }
  void TearDown() override { destroyContext(ctx); }

  std::string treeText(const Node *tree) {
    // Shared by all calls; the result is copied into the returned string, so a later call does not
    // change it.
    static char buffer[1 << 16];
    TextBuffer out;
    initTextBuffer(&out, buffer, sizeof buffer);
    printTree(ctx, tree, &out);
    return buffer;
  }

  // Parses the token list; returns the tree's one-line form.
  std::string tokens(const char *words) {
    TokenList list(ctx, words);
    TokenSource source = list.source();
    errorCount = parseFrom(ctx, &source);
    // Copied out because the list is gone once this method returns, while tests check the count
    // afterwards.
    textModeCalls = list.textModeCalls;
    return treeText(ctx->parseResult->tree);
  }

  // Parses page text through the scanner; returns the tree's one-line form.
  std::string page(const char *text) {
    Node *tree = parseText(ctx, text);
    return treeText(tree);
  }

  // The recorded messages, one per line: "line:column text info".
  std::string messages() {
    std::string s;
    for (ErrorMessage *m = ctx->errors->head; m; m = m->next) {
      if (m->kind >= 10) continue;  // display marks
      char head[64];
      // Two unsigned numbers with their separators take at most 23 bytes with the terminator, well
      // within the 64.
      snprintf(head, sizeof head, "%u:%u ", positionLine(m->position),
               positionColumn(m->position));
      s += head;
      // Messages of these two kinds are identified by a code, so their wording is looked up; the
      // others carry their own text.
      if (m->kind == MsgCoded || m->kind == MsgCodedInfo) {
        char buffer[64];
        s += codeText(m->code, buffer, sizeof buffer);
      } else {
        s += m->text ? m->text : "";
      }
      // Appended with no separator; a space before it appears only if the text or the info has
      // one.
      if (m->info) s += m->info;
      s += "\n";
    }
    return s;
  }

  bool ok() { return ctx->errors->ok; }

  // Parses every page of the table on a fresh context. With `okMatches` the
  // error state's ok flag must also be set exactly when no message is expected.
  void checkPages(const PageCase *cases, size_t n, bool okMatches) {
    for (size_t i = 0; i < n; i++) {
      // The first round replaces the context made by the framework's SetUp, and the framework's
      // TearDown destroys the last one, so each context is destroyed once.
      TearDown();
      SetUp();
      EXPECT_EQ(page(cases[i].page), cases[i].tree) << "page: " << cases[i].page;
      EXPECT_EQ(messages(), cases[i].messages) << "page: " << cases[i].page;
      if (okMatches) {
        EXPECT_EQ(ok(), cases[i].messages[0] == '\0') << "page: " << cases[i].page;
      }
    }
  }

  RequestContext *ctx = nullptr;
  // Set by tokens() only; page() leaves it as it was.
  int errorCount = 0;
  int textModeCalls = 0;
};
