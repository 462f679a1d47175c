// The grammar's constructs, precedence and conflict resolutions, driven from
// token lists so that every case states exactly the tokens the parser sees.
#include "parser_support.h"

namespace {

// Parses short token lists and compares the printed tree with the expected one, mostly through
// tables of cases that must also parse without a message. The trees are printed in prefix form
// with full brackets, so grouping that the input leaves open becomes visible. Tests of rejected
// input compare the start of the messages instead, and the last tests read the nodes themselves
// for section order, positions and nesting depth. The column of a position is the number of the
// token in the list, counted from 1.
struct Case {
  const char *tokens;
  const char *tree;
};

class GrammarTest : public ParserTest {
 public:
  // Each case gets a fresh context, because definitions made by one parse are still known to the
  // next in the same context. The fixture is already set up when a test body starts, so tearing
  // down first keeps the two calls paired.
  void check(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
      TearDown();
      SetUp();
      EXPECT_EQ(tokens(cases[i].tokens), cases[i].tree) << "tokens: " << cases[i].tokens;
      EXPECT_EQ(messages(), "") << "tokens: " << cases[i].tokens;
      EXPECT_EQ(errorCount, 0) << "tokens: " << cases[i].tokens;
    }
  }
};

// From loosest to tightest the cases give: comma, =, ||, &&, equality, ordering, + and -, then * /
// and %, the prefix operators, and last index and selection. Assignment groups to the right, the
// other binary operators to the left. In a + b * c - d the product is built first, then the sum,
// then the difference, giving (- (+ a (* b c)) d).
TEST_F(GrammarTest, PrecedenceAndAssociativity) {
  const Case cases[] = {
      {"<let a = b , c >", "[(let (, (= a b) c))]"},
      {"<let a = b = c >", "[(let (= a (= b c)))]"},
      {"<let a + b = c >", "[(let (= (+ a b) c))]"},
      {"<let - a [ b ] >", "[(let (neg (index a b)))]"},
      {"<let - a * b >", "[(let (* (neg a) b))]"},
      {"<let ! a . f >", "[(let (! (select a f)))]"},
      {"<let a < b < c >", "[(let (< (< a b) c))]"},
      {"<let a <= b >= c >", "[(let (>= (<= a b) c))]"},
      {"<let a != b == c >", "[(let (== (!= a b) c))]"},
      {"<let a || b && c >", "[(let (|| a (&& b c)))]"},
      {"<let a && b || c >", "[(let (|| (&& a b) c))]"},
      {"<let a == b < c >", "[(let (== a (< b c)))]"},
      {"<let a && b == c >", "[(let (&& a (== b c)))]"},
      {"<let a < b + c >", "[(let (< a (+ b c)))]"},
      {"<let a + b * c - d >", "[(let (- (+ a (* b c)) d))]"},
      {"<let a % b / c * d >", "[(let (* (/ (% a b) c) d))]"},
      {"<let ( a + b ) * c >", "[(let (* (+ a b) c))]"},
      {"<let a . f [ 1 ] . g >", "[(let (select (index (select a f) 1) g))]"},
      {"<let a , b , c >", "[(let (, (, a b) c))]"},
      {"<let - - a >", "[(let (neg (neg a)))]"},
      {"<let ! a && b >", "[(let (&& (! a) b))]"},
      {"<let a = b || c >", "[(let (= a (|| b c)))]"},
  };
  check(cases, std::size(cases));
}

TEST_F(GrammarTest, Literals) {
  const Case cases[] = {
      {"<let 7 >", "[(let 7)]"},
      {"<let 1.5 >", "[(let 1.5)]"},
      {"<let 'x' >", "[(let 'x')]"},
      {"<let null >", "[(let null)]"},
      {"<let emptytuple >", "[(let emptytuple)]"},
      {"<let true , false >", "[(let (, true false))]"},
  };
  check(cases, std::size(cases));
}

// The three conflicts the precedences alone do not settle (see grammar.y).
TEST_F(GrammarTest, ConflictResolutions) {
  // In the default value cases 1 * b could also be read as a product. The expected tree has the
  // default 1 and the output parameter b, the same as with a comma between them.
  const Case cases[] = {
      // "-" after the output value continues it: a difference, not a format.
      {"<? x - 1 >", "[(- x 1)]"},
      // ... and inside an argument list: one argument.
      {"<? len ( a - 1 ) >", "[(call len (- a 1))]"},
      // A name before "(" is a call, in an argument list and as output value.
      {"<? len ( trim ( 'x' ) ) >", "[(call len (call trim 'x'))]"},
      {"<? len ( 'x' ) >", "[(call len 'x')]"},
      // "*" after a default value starts an output parameter.
      {"<def f a = 1 * b > </def", "[(def f [(param a 1) (out b)] [])]"},
      {"<def f a = 1 , * b > </def", "[(def f [(param a 1) (out b)] [])]"},
  };
  check(cases, std::size(cases));
}

// A tag holds a value and optionally a format. A known format name in any letter case gives a
// format node, and another expression gives formatexpr. The value ends at the first token that
// cannot continue it: in a + 1 'x' + b that is 'x', so the two halves are a + 1 and 'x' + b.
TEST_F(GrammarTest, OutputTag) {
  const Case cases[] = {
      {"<? a >", "[a]"},
      {"<? a html >", "[(format html a)]"},
      {"<? a HTML >", "[(format html a)]"},
      {"<? a quoted >", "[(format quoted a)]"},
      {"<? a input >", "[(format input a)]"},
      {"<? a furl >", "[(format furl a)]"},
      {"<? a plfn >", "[(format plfn a)]"},
      {"<? a dbhtml >", "[(format dbhtml a)]"},
      {"<? a hstv >", "[(format hstv a)]"},
      {"<? a b >", "[(formatexpr a b)]"},
      {"<? a + 1 'x' + b >", "[(formatexpr (+ a 1) (+ 'x' b))]"},
      {"<? a ( 1 ) >", "[(fcall a 1)]"},
      {"<? a ! b >", "[(formatexpr a (! b))]"},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    // a is a function here, so that "<? a ( 1 ) >" passes the call check.
    tokens("<def a > </def");
    // The definition of a stays known from the parse before, but the tree returned here holds the
    // output tag alone.
    std::string tree = tokens(c.tokens);
    EXPECT_EQ(tree, c.tree) << c.tokens;
    EXPECT_EQ(messages(), "") << c.tokens;
  }
}

// An absent part and an empty part print differently: a missing else adds nothing, while an empty
// then part prints as []. A query without a name prints a dash. Commas between arguments and
// parameters are optional, and TOKinpfield and TOKchars leave no node behind.
TEST_F(GrammarTest, Statements) {
  const Case cases[] = {
      {"", "[]"},
      {"\"a\" \"b\" \"c\"", "[\"a\" \"b\" \"c\"]"},
      {"TOKinpfield TOKchars", "[]"},
      {"<dbquery:q > \"select\" dbSection:head \"H\" dbSection:body \"B\" </db",
       "[(query q [\"select\"] (head [\"H\"]) (body [\"B\"]))]"},
      {"<dbquery > \"s\" </db", "[(query - [\"s\"])]"},
      {"<dbupdate:update > \"u\" </db", "[(update [\"u\"])]"},
      {"<dbupdate:stamp > \"u\" </db", "[(stamp [\"u\"])]"},
      {"<dbupdate:database > \"u\" </db", "[(database [\"u\"])]"},
      {"<include > \"f.tnx\" </include >", "[(include [\"f.tnx\"])]"},
      {"<shell > \"ls\" </shell >", "[(shell [\"ls\"])]"},
      {"<mail to = 'a' 'b' > \"body\" </mail >", "[(mail ((arg to 'a') 'b') [\"body\"])]"},
      {"dbf:dbfnameurl:t.f dbf:dbfname:g dbf:field", "[(dbfnameurl t.f) (dbfname g) (field)]"},
      {"dbf:ffnamequoted:n", "[(ffnamequoted n)]"},
      {"<assign x . y > \"v\" </=", "[(assign (select x y) [\"v\"])]"},
      {"<let a = 1 > <let b >", "[(let (= a 1)) (let b)]"},
      {"x = 1 >", "[(let (= x 1))]"},
      {"<while a < 3 > \"x\" <break </while", "[(while (< a 3) [\"x\" (break)])]"},
      {"<ifempty > \"t\" <then \"a\" </if", "[(ifempty [\"t\"] [\"a\"])]"},
      {"<ifempty > \"t\" <then \"a\" <else \"b\" </if", "[(ifempty [\"t\"] [\"a\"] [\"b\"])]"},
      {"<ifempty > <then </if", "[(ifempty [] [])]"},
      {"<if a > \"t\" </if", "[(if a [\"t\"])]"},
      {"<if a > \"t\" <else \"e\" </if", "[(if a [\"t\"] [\"e\"])]"},
      {"<if a > <if b > \"x\" </if </if", "[(if a [(if b [\"x\"])])]"},
      {"<def f a b , c > <defbody </def", "[(def f [(param a) (param b) (param c)] [(defbody)])]"},
      {"<def f * o x = 2 > </def", "[(def f [(out o) (param x 2)] [])]"},
      {"<UserTag:t a = 1 2 , 3 >", "[(tag t (arg a 1) 2 3)]"},
      {"<UserTag:t >", "[(tag t)]"},
      {"<return x , y >", "[(return (, x y))]"},
      {"<return >", "[(return)]"},
      {"<break", "[(break)]"},
  };
  check(cases, std::size(cases));
}

// Brackets leave no node of their own, so ( 1 ) prints as 1. They do decide what is accepted: a +
// 1 needs them as a whole condition, but not as the left side of a comparison.
TEST_F(GrammarTest, Conditions) {
  const Case cases[] = {
      {"<if a [ 1 ] > </if", "[(if (index a 1) [])]"},
      {"<if a . b > </if", "[(if (select a b) [])]"},
      {"<if ( 1 ) > </if", "[(if 1 [])]"},
      {"<if ( a + 1 ) > </if", "[(if (+ a 1) [])]"},
      {"<if true > </if", "[(if true [])]"},
      {"<if false > </if", "[(if false [])]"},
      {"<if a + 1 < b > </if", "[(if (< (+ a 1) b) [])]"},
      {"<if ! a > </if", "[(if (! a) [])]"},
      {"<if len ( a ) > </if", "[(if (call len a) [])]"},
      {"<while a || b && c > </while", "[(while (|| a (&& b c)) [])]"},
  };
  check(cases, std::size(cases));
}

// A bare literal or a top-level arithmetic expression is no condition.
TEST_F(GrammarTest, ConditionsThatAreNotAccepted) {
  const struct {
    const char *tokens;
    const char *error;  // where the error is found
  } cases[] = {
      {"<if 1 > </if", "1:3 syntax error\n"},  // a literal can only start an operation here
      {"<if 'x' > </if", "1:3 syntax error\n"},
      {"<if a + 1 > </if", "1:5 syntax error\n"},
      {"<if - a > </if", "1:4 syntax error\n"},
      {"<if null > </if", "1:3 syntax error\n"},
  };
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    tokens(c.tokens);
    // One error means one recovery, even though the rest of the tag and its end tag still follow.
    EXPECT_EQ(errorCount, 1) << c.tokens;
    // The expected tokens and the repairs come after the first line, so the comparison stops at
    // the length of the expected text.
    EXPECT_EQ(messages().substr(0, strlen(c.error)), c.error) << c.tokens << "\n" << messages();
  }
}

// The comma binds loosest, yet its right side may not be an assignment, so the parse fails at the
// =, the fifth token. With the assignment on the left, as in a = b , c, the list is accepted. The
// 17 characters are the first message with its newline.
TEST_F(GrammarTest, CommaAfterAssignmentIsAnError) {
  tokens("<let a , b = c >");
  EXPECT_EQ(messages().substr(0, 17), "1:5 syntax error\n");
}

// The printed tree shows H1 for the repeated head and leaves out the empty section, so the stored
// list has to be read separately to see what the parser kept.
TEST_F(GrammarTest, QuerySectionsKeepTheEarliestOfAKind) {
  EXPECT_EQ(tokens("<dbquery:q > dbSection:head \"H1\" dbSection:foot \"F\" dbSection:head \"H2\" "
                   "dbSection:empty </db"),
            "[(query q [] (head [\"H1\"]) (foot [\"F\"]))]");
  const QueryNode *q = static_cast<const QueryNode *>(ctx->parseResult->tree);
  // The section list itself holds all four, the last written first.
  int n = 0;
  for (const QueryNode *s = q->sections; s; s = static_cast<const QueryNode *>(s->next)) n++;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(q->sections->kind, TKempty);
}

// Counting tokens gives <if as 2, the comparison sign as 4, <let as 7 and = as 9. The let
// statement therefore reports 9, the place of its expression, and not the 7 of its own tag.
TEST_F(GrammarTest, PositionsOfNodes) {
  tokens("\"t\" <if a < b > <let c = 1 > </if");
  const IfBoolNode *n = static_cast<const IfBoolNode *>(ctx->parseResult->tree->next);
  // The cast above is unchecked, so the kind must be confirmed before fields of this node type are
  // read.
  ASSERT_EQ(n->kind, TKifbool);
  EXPECT_EQ(positionColumn(n->position), 2u);               // the <if
  EXPECT_EQ(positionColumn(n->condition->position), 4u);    // the "+"
  const ExprStmtNode *let = static_cast<const ExprStmtNode *>(n->thenPart);
  EXPECT_EQ(positionColumn(let->position), 9u);  // the expression's: its "="
  EXPECT_EQ(positionColumn(let->expression->position), 9u);
  EXPECT_STREQ(let->file, "t");
  // Page text carries no position.
  EXPECT_EQ(ctx->parseResult->tree->position, 0u);
}

}  // namespace

namespace {

// Deeper than the stacks' first 100 entries: they grow and keep their contents.
TEST_F(ParserTest, DeepNestingGrowsTheStacks) {
  // An open if cannot be completed before its end tag arrives, so all 300 are pending at once when
  // the text "in" is reached.
  std::string source, tree;
  for (int i = 0; i < 300; i++) source += "<if x > ";
  source += "\"in\"";
  for (int i = 0; i < 300; i++) source += " </if";
  for (int i = 0; i < 300; i++) tree += "(if x [";
  tree += "\"in\"";
  for (int i = 0; i < 300; i++) tree += "])";
  EXPECT_EQ(tokens(source.c_str()), "[" + tree + "]");
  EXPECT_EQ(messages(), "");

  // Each closing bracket is followed by + 1, so two levels would read ( ( 1 ) + 1 ) + 1. The
  // brackets stay pending until the innermost 1 has been read.
  source = "<let ";
  for (int i = 0; i < 500; i++) source += "( ";
  source += "1";
  for (int i = 0; i < 500; i++) source += " ) + 1";
  source += " >";
  tokens(source.c_str());
  EXPECT_EQ(messages(), "");
  // 500 additions, the innermost first.
  const Node *e = static_cast<const ExprStmtNode *>(ctx->parseResult->tree)->expression;
  int depth = 0;
  // The root is the addition written last, and each left operand is the one written before it.
  // Brackets add no nodes, so the walk meets additions without a gap and stops at the innermost
  // literal.
  while (e->kind == TKexprbin) {
    e = static_cast<const ExprNode *>(e)->left;
    depth++;
  }
  EXPECT_EQ(depth, 500);
}

}  // namespace
