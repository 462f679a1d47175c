// The checks the parser makes while it builds the tree: function calls
// against the registry and the user-tag table, and closing tags of
// environments.
#include "parser_support.h"

#include "builtins/registry.h"

namespace {

using Case = PageCase;

class CheckTest : public ParserTest {
 public:
  void check(const Case *cases, size_t n) { checkPages(cases, n, true); }
};

TEST_F(CheckTest, ArgumentCountsOfBuiltins) {
  const Case cases[] = {
      {"<? len('abc')>", "[(call len 'abc')]", ""},
      {"<? LEN('abc')>", "[(call len 'abc')]", ""},  // names in any letter case
      {"<? len()>", "[(call len)]", "1:7 Too few parameters for function\n"},
      {"<? random(1)>", "[(call random 1)]", "1:10 Too many parameters for function\n"},
      {"<? random()>", "[(call random)]", ""},
      {"<? len(1,2)>", "[(call len 1 2)]", "1:7 Too many parameters for function\n"},
      // Named arguments count like positional ones.
      {"<? len(x = 1, 2)>", "[(call len (arg x 1) 2)]", "1:7 Too many parameters for function\n"},
      {"<? substring('abc' 1 2)>", "[(call substring 'abc' 1 2)]", ""},
      {"<? substring('abc', 1)>", "[(call substring 'abc' 1)]",
       "1:13 Too few parameters for function\n"},
      {"<? repeat('a', 3)>", "[(call repeat 'a' 3)]", ""},
      // The check runs in conditions and arguments too.
      {"<if len()>x</if>", "[(if (call len) [\"x\"])]", "1:8 Too few parameters for function\n"},
      {"<? trim(len())>", "[(call trim (call len))]", "1:12 Too few parameters for function\n"},
  };
  check(cases, std::size(cases));
}

TEST_F(CheckTest, FunctionsDefinedInThePage) {
  const Case cases[] = {
      {"<? foo(1)>", "[(fcall foo 1)]", "1:7 Unknown Function \n"},
      {"<def foo x></def><? foo(1)>", "[(def foo [(param x)] []) (fcall foo 1)]", ""},
      {"<def foo x></def><? FOO(1, 2, 3)>", "[(def foo [(param x)] []) (fcall foo 1 2 3)]", ""},
      // Defined only further down: unknown at the call.
      {"<? foo(1)><def foo></def>", "[(fcall foo 1) (def foo [] [])]", "1:7 Unknown Function \n"},
      // An environment is no function.
      {"<defenv foo></defenv><? foo(1)>", "[(defenv foo [] []) (fcall foo 1)]",
       "1:28 Unknown Function \n"},
      // A built-in name wins over a definition of the same name.
      {"<def len></def><? len(1)>", "[(def len [] []) (call len 1)]", ""},
      // A function may call itself inside its own body.
      {"<def f n><? f(n)></def>", "[(def f [(param n)] [(fcall f n)])]", ""},
  };
  check(cases, std::size(cases));
}

TEST_F(CheckTest, CallNodesPointAtTheirRegistryEntry) {
  page("<def g></def><? len(g())>");
  const CallNode *outer = static_cast<const CallNode *>(ctx->parseResult->tree->next);
  ASSERT_EQ(outer->kind, TKcall);
  ASSERT_NE(outer->builtin, nullptr);
  EXPECT_EQ(outer->builtin, findBuiltin(ctx, internName(ctx, "len")));
  const ArgNode *arg = static_cast<const ArgNode *>(outer->arguments);
  ASSERT_EQ(arg->value->kind, TKcall);
  EXPECT_EQ(static_cast<const CallNode *>(arg->value)->builtin, nullptr);
}

TEST_F(CheckTest, ClosingTagsOfEnvironments) {
  const Case cases[] = {
      {"<defenv foo></defenv><foo>x</foo>", "[(defenv foo [] []) (env foo () [\"x\"])]", ""},
      {"<defenv foo></defenv><FOO>x</Foo>", "[(defenv foo [] []) (env foo () [\"x\"])]", ""},
      {"<defenv foo></defenv><defenv bar></defenv><foo>x</bar>",
       "[(defenv foo [] []) (defenv bar [] []) (env foo () [\"x\"])]",
       "1:50 Invalid closing tag: bar\n"
       "1:44 Begin of unclosed tag : foo\n"},
      {"<defenv foo></defenv><foo a=1 2>x</foo>",
       "[(defenv foo [] []) (env foo ((arg a 1) 2) [\"x\"])]", ""},
  };
  check(cases, std::size(cases));
}

TEST_F(CheckTest, ClosingTagWithoutNameIsAccepted) {
  // An inserted </UserEnvironment has identifier 0 and is not checked.
  EXPECT_EQ(tokens("<UserEnvironment:e > \"x\" </UserEnvironment:"), "[(env e () [\"x\"])]");
  EXPECT_EQ(messages(), "");
}

TEST_F(CheckTest, DefinitionIsKnownInsideItsOwnBody) {
  // The name is a tag from the token after it on, so <foo inside the body is
  // a tag call and not page text.
  EXPECT_EQ(page("<def foo><foo></def><foo>"), "[(def foo [] [(tag foo)]) (tag foo)]");
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(page("<defenv e x>[<defbody>]</defenv><e 1>in</e>"),
            "[(defenv e [(param x)] [\"[\" (defbody) \"]\"]) (env e (1) [\"in\"])]");
  EXPECT_EQ(messages(), "");
}

}  // namespace
