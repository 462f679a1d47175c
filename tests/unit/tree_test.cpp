// The syntax tree module: copy insertion, the user-tag table, lists, kind
// names and text nodes.
#include "parser_support.h"

#include <string>

namespace {

struct Case {
  const char *tokens;
  const char *tree;
};

class TreeTest : public ParserTest {
 public:
  // Each case starts with f defined as a page function.
  void check(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
      TearDown();
      SetUp();
      tokens("<def f > </def");
      EXPECT_EQ(tokens(cases[i].tokens), cases[i].tree) << "tokens: " << cases[i].tokens;
      EXPECT_EQ(messages(), "") << "tokens: " << cases[i].tokens;
    }
  }
};

TEST_F(TreeTest, CopyInsertion) {
  const Case cases[] = {
      // Nothing can change a variable: no copies.
      {"<let 1 + 2 >", "[(let (+ 1 2))]"},
      {"<let a + b * c >", "[(let (+ a (* b c)))]"},
      {"<let a = b + c >", "[(let (= a (+ b c)))]"},
      // An assignment on the right: the left operand is evaluated into a copy,
      // a name too because the level is 2.
      {"<let a + ( a = 1 ) >", "[(let (+ (copy a) (= a 1)))]"},
      {"<let a . b + ( a = 1 ) >", "[(let (+ (copy (select a b)) (= a 1)))]"},
      // A page function on the right (level 1): names are left alone, other
      // operands are copied.
      {"<let a + f ( ) >", "[(let (+ a (fcall f)))]"},
      {"<let a . b + f ( ) >", "[(let (+ (copy (select a b)) (fcall f)))]"},
      {"<let - a - f ( ) >", "[(let (- (copy (neg a)) (fcall f)))]"},
      // Constants and calls are never wrapped.
      {"<let 1 + ( a = 1 ) >", "[(let (+ 1 (= a 1)))]"},
      {"<let f ( ) + ( a = 1 ) >", "[(let (+ (fcall f) (= a 1)))]"},
      // An assignment whose target may change things keeps its value in a copy.
      {"<let f ( ) . x = a + 1 >", "[(let (= (select (fcall f) x) (copy (+ a 1))))]"},
      {"<let a = b + 1 >", "[(let (= a (+ b 1)))]"},
      // An index whose base calls a page function copies the index.
      {"<let f ( ) [ a + 1 ] >", "[(let (index (fcall f) (copy (+ a 1))))]"},
      {"<let a [ ( b = 1 ) ] >", "[(let (index a (= b 1)))]"},
      // Built-in calls: one argument never gets copies; with two or more,
      // every argument value is wrapped when one of them may change things.
      {"<let len ( a + f ( ) ) >", "[(let (call len (+ a (fcall f))))]"},
      {"<let left ( a + 1 , f ( ) ) >", "[(let (call left (copy (+ a 1)) (fcall f)))]"},
      {"<let left ( a , ( b = 1 ) ) >", "[(let (call left (copy a) (copy (= b 1))))]"},
      {"<let left ( a , f ( ) ) >", "[(let (call left a (fcall f)))]"},
      {"<let left ( a + 1 , 2 ) >", "[(let (call left (+ a 1) 2))]"},
      // A page function's arguments are not wrapped by the call.
      {"<let f ( a + 1 , ( b = 1 ) ) >", "[(let (fcall f (+ a 1) (= b 1)))]"},
      // Arguments are prepared when parsed and again with the statement: a
      // copy made the first time is not wrapped again.
      {"<let len ( a + ( b = 1 ) ) >", "[(let (call len (+ (copy a) (= b 1))))]"},
      {"<let c + left ( left ( a + 1 , ( b = 1 ) ) , 2 ) >",
       "[(let (+ (copy c) (call left (call left (copy (+ a 1)) (copy (= b 1))) 2)))]"},
      // The level of a call reaches the operators around it.
      {"<let x . y + left ( 1 , f ( ) ) >",
       "[(let (+ (copy (select x y)) (call left 1 (fcall f))))]"},
  };
  check(cases, std::size(cases));
}

TEST_F(TreeTest, CopyInsertionInEveryStatement) {
  const Case cases[] = {
      {"<? a + ( a = 1 ) >", "[(+ (copy a) (= a 1))]"},
      {"<? a html >", "[(format html a)]"},
      {"<? a a + ( a = 1 ) >", "[(formatexpr a (+ (copy a) (= a 1)))]"},
      {"<if a < ( a = 1 ) > </if", "[(if (< (copy a) (= a 1)) [])]"},
      {"<while a < ( a = 1 ) > </while", "[(while (< (copy a) (= a 1)) [])]"},
      {"<return a + ( a = 1 ) >", "[(return (+ (copy a) (= a 1)))]"},
      {"<assign x [ f ( ) ] > </=", "[(assign (index x (fcall f)) [])]"},
      {"<UserTag:f a + ( a = 1 ) >", "[(tag f (+ (copy a) (= a 1)))]"},
      {"<def g x = a + ( a = 1 ) > </def", "[(def g [(param x (+ (copy a) (= a 1)))] [])]"},
      // The test of <ifempty is prepared (again) when it starts with an
      // expression, and left alone when it starts with text.
      {"<ifempty > <? a + ( a = 1 ) > <then </if", "[(ifempty [(+ (copy a) (= a 1))] [])]"},
      {"<ifempty > \"t\" <? a > <then </if", "[(ifempty [\"t\" a] [])]"},
      {"<ifempty > dbf:dbfname:x <then </if", "[(ifempty [(dbfname x)] [])]"},
  };
  check(cases, std::size(cases));
}

TEST_F(TreeTest, CopyIsNeverWrappedTwice) {
  Position at = makePosition(1, 1, "t");
  Node *a = makeName(ctx, at, internName(ctx, "a"));
  Node *copy = makeExpr(ctx, TKcopy, NoPosition, nullptr, 0,
                        makeSelect(ctx, at, a, internName(ctx, "b")));
  ConstNode *one = makeConst(ctx, at);
  one->value = makeInteger(1);
  Node *assign = makeExpr(ctx, TKassignexpr, at, makeName(ctx, at, internName(ctx, "c")),
                          OpAssign, one);
  ExprNode *sum = static_cast<ExprNode *>(makeExpr(ctx, TKexprbin, at, copy, OpPlus, assign));
  prepareExpression(ctx, sum);
  prepareExpression(ctx, sum);
  EXPECT_EQ(sum->left, copy);
  EXPECT_EQ(static_cast<ExprNode *>(copy)->right->kind, TKselect);
}

TEST_F(TreeTest, DefinitionsStackUpPerName) {
  Identifier foo = internName(ctx, "foo");
  EXPECT_EQ(lookupTag(ctx, foo), nullptr);
  EXPECT_EQ(userTagKind(ctx, foo), NotUserTag);
  DefNode *first = defineTag(ctx, TKdef, makePosition(1, 1, "t"), foo);
  EXPECT_EQ(userTagKind(ctx, internName(ctx, "FOO")), UserTagPlain);
  DefNode *second = defineTag(ctx, TKdefenv, makePosition(2, 1, "t"), foo);
  EXPECT_EQ(lookupTag(ctx, foo), second);
  EXPECT_EQ(second->previous, first);
  EXPECT_EQ(first->previous, nullptr);
  EXPECT_EQ(userTagKind(ctx, foo), UserTagEnvironment);
  EXPECT_EQ(second->name, foo);
  EXPECT_EQ(positionLine(second->position), 2u);
}

TEST_F(TreeTest, TableGrowsAndKeepsEarlierNames) {
  Identifier low = internName(ctx, "low");
  DefNode *d = defineTag(ctx, TKdef, NoPosition, low);
  // A name entered much later lies beyond the table; defining it grows it.
  Identifier high = 0;
  for (int i = 0; i < 300; i++) {
    char name[16];
    snprintf(name, sizeof name, "name%d", i);
    high = internName(ctx, name);
  }
  EXPECT_EQ(lookupTag(ctx, high), nullptr);
  EXPECT_GE(high, ctx->tree->capacity);
  defineTag(ctx, TKdefenv, NoPosition, high);
  EXPECT_GT(ctx->tree->capacity, high);
  EXPECT_EQ(lookupTag(ctx, low), d);
  EXPECT_EQ(userTagKind(ctx, high), UserTagEnvironment);
  EXPECT_EQ(lookupTag(ctx, high + 1), nullptr);
}

TEST_F(TreeTest, ParsedDefinitionsReplaceEachOther) {
  page("<def t>1</def><def T>2</def><t>");
  const DefNode *later = lookupTag(ctx, internName(ctx, "t"));
  ASSERT_NE(later, nullptr);
  ASSERT_NE(later->previous, nullptr);
  EXPECT_EQ(treeText(later->body), "[\"2\"]");
  EXPECT_EQ(treeText(later->previous->body), "[\"1\"]");
}

TEST_F(TreeTest, ListsAreBuiltNewestFirstAndReversedOnce) {
  Node *a = makeTextNode(ctx, "a", 1, NoPosition);
  Node *b = makeTextNode(ctx, "b", 1, NoPosition);
  Node *c = makeTextNode(ctx, "c", 1, NoPosition);
  Node *list = prependStatement(a, nullptr);
  list = prependStatement(b, list);
  list = prependStatement(c, list);
  EXPECT_EQ(treeText(list), "[\"c\" \"b\" \"a\"]");
  list = reverseList(list);
  EXPECT_EQ(treeText(list), "[\"a\" \"b\" \"c\"]");
  // A chain put in front keeps its own order.
  Node *d = makeTextNode(ctx, "d", 1, NoPosition);
  Node *e = makeTextNode(ctx, "e", 1, NoPosition);
  d->next = e;
  EXPECT_EQ(treeText(prependStatement(d, list)), "[\"d\" \"e\" \"a\" \"b\" \"c\"]");
  EXPECT_EQ(prependStatement(nullptr, e), e);
  EXPECT_EQ(reverseList(nullptr), nullptr);
}

TEST_F(TreeTest, TextNodesHoldTheirBytes) {
  const char bytes[] = {'a', '\0', 'b'};
  TextNode *t = static_cast<TextNode *>(makeTextNode(ctx, bytes, 3, makePosition(3, 4, "t")));
  EXPECT_EQ(t->kind, TKtext);
  EXPECT_EQ(t->length, 3);
  EXPECT_EQ(memcmp(t->text, bytes, 3), 0);
  EXPECT_EQ(t->text[3], '\0');
  EXPECT_EQ(t->position, 0u);  // text nodes have no position
  EXPECT_EQ(t->next, nullptr);
}

// The text of a node as a string.
std::string textOf(const Node *n) {
  const TextNode *t = static_cast<const TextNode *>(n);
  EXPECT_EQ(t->text[t->length], '\0');
  return std::string(t->text, static_cast<size_t>(t->length));
}

TEST_F(TreeTest, TheNewestTextNodeGrowsInPlace) {
  Node *t = makeTextNode(ctx, "ab", 2, NoPosition);
  // Short and long pieces, on the quick way and the general one.
  std::string want = "ab";
  for (size_t n : {1, 7, 16, 17, 64, 65, 300}) {
    std::string piece(n, static_cast<char>('a' + n % 26));
    bool grown = n <= kShortText ? extendTextQuick(ctx->nodePool, t, piece.data(), n)
                                 : extendTextNode(ctx, t, piece.data(), n);
    ASSERT_TRUE(grown) << n;
    want += piece;
  }
  EXPECT_EQ(textOf(t), want);
  // Any other node allocated after it, or a node that is not the newest
  // text, stays as it is.
  Node *u = makeTextNode(ctx, "u", 1, NoPosition);
  EXPECT_FALSE(extendTextNode(ctx, t, "x", 1));
  EXPECT_FALSE(extendTextQuick(ctx->nodePool, t, "x", 1));
  makeName(ctx, NoPosition, internName(ctx, "n"));
  EXPECT_FALSE(extendTextNode(ctx, u, "x", 1));
  EXPECT_FALSE(extendTextNode(ctx, nullptr, "x", 1));
  EXPECT_FALSE(extendTextQuick(ctx->nodePool, nullptr, "x", 1));
  EXPECT_EQ(textOf(t), want);
  EXPECT_EQ(textOf(u), "u");
}

TEST_F(TreeTest, ATextNodeJustMadeJoinsTheOneBeforeIt) {
  Node *t = makeTextNode(ctx, "abc", 3, NoPosition);
  Node *x = makeTextNode(ctx, "defgh", 5, NoPosition);
  ASSERT_TRUE(absorbTextNode(ctx, t, x));
  EXPECT_EQ(textOf(t), "abcdefgh");
  // The storage of x went back: the next node takes it.
  EXPECT_TRUE(extendTextQuick(ctx->nodePool, t, "i", 1));
  EXPECT_EQ(textOf(t), "abcdefghi");
  // Not directly behind, or not the newest: nothing changes.
  Node *y = makeTextNode(ctx, "y", 1, NoPosition);
  makeName(ctx, NoPosition, internName(ctx, "n"));
  Node *z = makeTextNode(ctx, "z", 1, NoPosition);
  EXPECT_FALSE(absorbTextNode(ctx, y, z));
  EXPECT_FALSE(absorbTextNode(ctx, t, y));
  EXPECT_EQ(textOf(y), "y");
  EXPECT_EQ(textOf(z), "z");
}

TEST_F(TreeTest, TextGrowsUpToTheEndOfItsChunkAndNoFurther) {
  // Fill the current chunk with one node, grown until it no longer fits.
  Node *t = makeTextNode(ctx, "s", 1, NoPosition);
  std::string want = "s", piece(1000, 'p');
  int grown = 0;
  while (extendTextNode(ctx, t, piece.data(), piece.size())) {
    want += piece;
    ASSERT_LT(++grown, 1000) << "the node grew past a chunk";
  }
  EXPECT_GT(grown, 0);
  EXPECT_EQ(textOf(t), want);
  EXPECT_LE(static_cast<size_t>(reinterpret_cast<char *>(ctx->nodePool->cursor) -
                                reinterpret_cast<char *>(t)),
            kNodeChunk);
  // The next text goes into a node of its own in a fresh chunk.
  Node *u = makeTextNode(ctx, piece.data(), static_cast<int>(piece.size()), NoPosition);
  EXPECT_EQ(textOf(u), piece);
  EXPECT_EQ(textOf(t), want);
}

TEST_F(TreeTest, KindNames) {
  const struct {
    unsigned kind;
    const char *name;
  } cases[] = {
      {TKtext, "TKtext"}, {TKfield, "TKfield"}, {TKfname, "TKfname"}, {TKupdate, "TKupdate"},
      {TKquery, "TKquery"}, {TKinpfield, "TKinpfield"}, {TKplombfname, "TKplombfname"},
      {TKdbfname, "TKdbfname"}, {TKdbfdbhtml, "TKdbfdbhtml"}, {TKffname, "TKffname"},
      {TKffhstv, "TKffhstv"}, {TKifempty, "TKifempty"}, {TKifbool, "TKifbool"},
      {TKwhile, "TKwhile"}, {TKstamp, "TKstamp"}, {TKassign, "TKassign"},
      {TKdatabase, "TKdatabase"}, {TKhead, "TKhead"}, {TKsep, "TKsep"}, {TKtop, "TKtop"},
      {TKrow, "TKrow"}, {TKexprbin, "TKexprbin"}, {TKexprun, "TKexprun"}, {TKlet, "TKlet"},
      {TKName, "TKName"}, {TKconst, "TKconst"},
      // Kinds without a printed name.
      {TKshell, "Token???"}, {TKcall, "Token???"}, {TKcopy, "Token???"},
      {TKdef, "Token???"}, {TKbreak, "Token???"}, {0, "Token???"}, {62, "Token???"},
      {9999, "Token???"},
  };
  for (const auto &c : cases) EXPECT_STREQ(kindNameText(c.kind), c.name) << c.kind;

  char buffer[64];
  TextBuffer out;
  initTextBuffer(&out, buffer, sizeof buffer);
  redirectOutputToString(ctx, &out);
  kindName(ctx, ctx->io->err, TKifbool);
  kindName(ctx, ctx->io->err, 74);
  restoreOutput(ctx);
  EXPECT_STREQ(buffer, "TKifboolToken???");
}

}  // namespace
