// Unit tests of expression evaluation.
#include <cmath>
#include <cstring>

#include "frontend/usertags.h"
#include "interp_support.h"
#include "interpreter/operators.h"

namespace {

using EvalTest = InterpTest;

// Two numbers widen to Real if either is Real, and a String beside a number gives String. A
// Boolean wins over each type it is paired with here. Null beside a tuple gives TTuple for
// equality, while Null beside an Integer stays Null, as do pairs with nothing in common, such as
// String and TTuple.
TEST(CommonType, FollowsTheRulesInOrder) {
  struct Row {
    ValueType l, r;
    uint32_t op;
    ValueType want;
  } rows[] = {
      {TInteger, TInteger, OpPlus, TInteger},   {TReal, TInteger, OpLess, TReal},
      {TInteger, TReal, OpTimes, TReal},         {TString, TInteger, OpPlus, TString},
      {TReal, TString, OpEqual, TString},        {TNull, TTuple, OpEqual, TTuple},
      {TNull, TBoolean, OpModulo, TBoolean},     {TTuple, TNull, OpNotEqual, TTuple},
      {TNull, TInteger, OpLess, TNull},          {TInteger, TNull, OpAnd, TNull},
      {TNull, TBoolean, OpAnd, TBoolean},        {TInteger, TBoolean, OpEqual, TBoolean},
      {TTuple, TInteger, OpEqual, TNull},        {TString, TTuple, OpPlus, TNull},
      {TTuple, TBoolean, OpOr, TBoolean},        {TNull, TNull, OpLess, TNull},
      {TString, TBoolean, OpLessEqual, TBoolean},
  };
  for (const Row &row : rows)
    EXPECT_EQ(row.want, commonType(row.l, row.r, row.op))
        << kTypeNames[row.l] << " " << char(row.op) << " " << kTypeNames[row.r];
}

// Null becomes the zero of the type asked for: 0, 0.0 or false. A number turned into a String gets
// new storage and is marked TEMPORARY, so whoever consumes it must release it. Null as a String
// has a null text pointer, so callers cannot read the text without looking first.
TEST_F(EvalTest, CoerceConvertsWhatOperatorsAskFor) {
  Position at = makePosition(1, 1, "t");
  EXPECT_EQ(0, Coerce(ctx, kNullValue, TInteger, at).integer);
  Value r = Coerce(ctx, makeInteger(3), TReal, at);
  EXPECT_EQ(TReal, r.type);
  EXPECT_EQ(3.0, r.real);
  EXPECT_EQ(0.0, Coerce(ctx, kNullValue, TReal, at).real);
  EXPECT_EQ(0, Coerce(ctx, kNullValue, TBoolean, at).integer);
  Value s = Coerce(ctx, makeInteger(-12), TString, at);
  EXPECT_EQ(TEMPORARY, s.flags);
  EXPECT_EQ(3, s.str.length);
  EXPECT_EQ("-12", text(s));
  EXPECT_EQ("2.500000", text(Coerce(ctx, makeReal(2.5), TString, at)));
  Value empty = Coerce(ctx, kNullValue, TString, at);
  EXPECT_EQ(TString, empty.type);
  EXPECT_EQ(nullptr, empty.str.text);
  // A Null stays Null when a tuple is asked for: == decides on the types.
  EXPECT_EQ(TNull, Coerce(ctx, kNullValue, TTuple, at).type);
}

// ">=" cannot be written in a page (">" ends the tag), so the operator is
// reached through a node made by hand.
TEST_F(EvalTest, GreaterOrEqualOverEveryComparableType) {
  // Mixed numbers are compared as Real, so 2 >= 2.5 is false and not a tie after truncation. Null
  // beside a Boolean counts as false, which makes Null >= false true.
  struct Row {
    Value l, r;
    bool want;
  } rows[] = {
      {makeInteger(2), makeInteger(2), true},  {makeInteger(1), makeInteger(2), false},
      {makeReal(2.5), makeInteger(2), true},   {makeInteger(2), makeReal(2.5), false},
      {kTrueValue, kFalseValue, true},          {kFalseValue, kTrueValue, false},
      {kNullValue, kFalseValue, true},
  };
  for (const Row &row : rows) {
    Value v = eval(ctx, binary(constant(row.l), OpGreaterEqual, constant(row.r)));
    EXPECT_EQ(TBoolean, v.type);
    EXPECT_EQ(row.want, v.integer != 0) << text(row.l) << " >= " << text(row.r);
  }
  // Strings are ordered by their bytes before their length: "b" is greater than the longer "ab".
  Value b = makeStringView(const_cast<char *>("b"), 1), ab = makeStringView(const_cast<char *>("ab"), 2);
  EXPECT_EQ(1, eval(ctx, binary(constant(b), OpGreaterEqual, constant(ab))).integer);
  EXPECT_EQ(0, eval(ctx, binary(constant(ab), OpGreaterEqual, constant(b))).integer);
  EXPECT_EQ(1, eval(ctx, binary(constant(ab), OpGreaterEqual, constant(ab))).integer);
}

// 0xe9 is 233 as an unsigned byte and sorts after "z", which is 122. Compared as signed char it
// would be negative and sort first.
TEST_F(EvalTest, StringComparisonIsUnsignedAndStopsAtNul) {
  char hi[] = "\xe9", lo[] = "z", nul[] = {'a', '\0', 'b', '\0'}, a[] = "a";
  Value vh = makeStringView(hi, 1), vl = makeStringView(lo, 1);
  EXPECT_EQ(1, eval(ctx, binary(constant(vl), OpLess, constant(vh))).integer);
  // The NUL ends the comparison; the length is not consulted.
  Value vn = makeStringView(nul, 3), va = makeStringView(a, 1);
  EXPECT_EQ(1, eval(ctx, binary(constant(vn), OpEqual, constant(va))).integer);
}

// With NaN both < and >= are false, so >= must not be worked out as the opposite of <. Only !=
// gives true.
TEST_F(EvalTest, NaNComparesUnequalToEverything) {
  Value nan = makeReal(NAN);
  EXPECT_EQ(0, eval(ctx, binary(constant(nan), OpEqual, constant(nan))).integer);
  EXPECT_EQ(1, eval(ctx, binary(constant(nan), OpNotEqual, constant(nan))).integer);
  EXPECT_EQ(0, eval(ctx, binary(constant(nan), OpLess, constant(makeReal(1)))).integer);
  EXPECT_EQ(0, eval(ctx, binary(constant(nan), OpGreaterEqual, constant(makeReal(1)))).integer);
}

// Evaluation runs from the left: "ab" + 1 gives "ab1", and 2.5 adds the eight characters
// "2.500000", 11 in all. Adding the numbers first would give "ab3.500000". The middle result "ab1"
// is a temporary that the second step uses up.
TEST_F(EvalTest, ConcatenationOwnsItsResultAndReleasesTemporaries) {
  Value v = value("\"ab\" + 1 + 2.5");
  EXPECT_EQ(TEMPORARY, v.flags);
  EXPECT_EQ(11, v.str.length);
  EXPECT_EQ("ab12.500000", text(v));
  // Two empty strings still make a string with storage.
  Value e = value("\"\" + \"\"");
  EXPECT_NE(nullptr, e.str.text);
  EXPECT_EQ(0, e.str.length);
  releaseTemporary(ctx, e);
}

// The sum would be 40000 bytes. The left operand keeps its 20000 and the right one fills the
// remaining 12767, up to 32767. The NUL comes after that, at index 32767.
TEST_F(EvalTest, ConcatenationCutsTheRightOperandAt32767) {
  std::string left(20000, 'l'), right(20000, 'r');
  Value l = makeString(ctx, left.data(), 20000), r = makeString(ctx, right.data(), 20000);
  // Without the TEMPORARY mark, eval leaves the operands alone, and they stay the test's own to
  // release at the end.
  l.flags = r.flags = 0;
  Value v = eval(ctx, binary(constant(l), OpPlus, constant(r)));
  ASSERT_EQ(kMaxConcatLength, v.str.length);
  EXPECT_EQ('l', v.str.text[19999]);
  EXPECT_EQ('r', v.str.text[20000]);
  EXPECT_EQ('\0', v.str.text[32767]);
  EXPECT_EQ(std::string(12767, 'r'), std::string(v.str.text + 20000));
  releaseTemporary(ctx, v);
  releaseValue(ctx, &l);
  releaseValue(ctx, &r);
}

// The tuple mk returns has no owner once the expression is done, so a view into its field would
// dangle. The field's string is copied and marked TEMPORARY instead. Indexing works by place from
// 0 or by name in any letter case.
TEST_F(EvalTest, IndexingATemporaryTupleCopiesTheField) {
  run("<def mk><let t = emptytuple><let t.a = \"inner\"><return t></def>");
  Value v = value("mk()[0]");
  EXPECT_EQ(TString, v.type);
  EXPECT_EQ(TEMPORARY, v.flags);
  EXPECT_EQ("inner", text(v));
  EXPECT_EQ("inner", text(value("mk()[\"A\"]")));
}

TEST_F(EvalTest, CopyNodeGivesAnOwnedCopyOfAView) {
  run("<let s = \"abc\">");
  // The copy node is built by hand around a plain name. Evaluating it must give storage apart from
  // the variable's, shown by the differing text pointers.
  Node *copy = makeExpr(ctx, TKcopy, NoPosition, nullptr, 0, makeName(ctx, NoPosition, id("s")));
  Value v = eval(ctx, copy);
  EXPECT_EQ(TEMPORARY, v.flags);
  EXPECT_NE(local("s").str.text, v.str.text);
  EXPECT_EQ("abc", text(v));
}

// A variable's value is never marked TEMPORARY, whether it took over the result of the
// concatenation or was copied from another variable. Strings get storage of their own, but tuples
// are shared: after u = t both names hold one tuple with a refCount of 2, and giving u another
// value drops it to 1.
TEST_F(EvalTest, AssignmentTakesOverTemporariesAndCopiesViews) {
  run("<let a = \"x\" + \"y\"><let b = a>");
  Value a = local("a"), b = local("b");
  EXPECT_EQ(0, a.flags);
  EXPECT_EQ(0, b.flags);
  EXPECT_NE(a.str.text, b.str.text);
  run("<let t = emptytuple><let u = t>");
  EXPECT_EQ(local("t").tuple, local("u").tuple);
  EXPECT_EQ(2, local("t").tuple->refCount);
  run("<let u = 1>");
  EXPECT_EQ(1, local("t").tuple->refCount);
}

// evalfield returns the cell itself and reports the tuple that holds it and the field's name. A
// null result with a name set tells the caller which field is missing, so that it may decide what
// to do about it.
TEST_F(EvalTest, EvalfieldFindsFieldsWithoutCreatingThem) {
  run("<let t = emptytuple><let t.a = 1><let t.b = 2><let s = \"xyz\">");
  Value tuple;
  Identifier name;
  Field *f = evalfield(ctx, expression("t.b"), &tuple, &name);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(2, f->value.integer);
  EXPECT_EQ(local("t").tuple, tuple.tuple);
  EXPECT_EQ(id("b"), name);

  EXPECT_EQ(nullptr, evalfield(ctx, expression("t.c"), &tuple, &name));
  EXPECT_EQ(id("c"), name);
  // The failed search for t.c must not have added a field.
  EXPECT_EQ(2, local("t").tuple->count);

  // A bare name is a field too, of the tuple that holds the variables, so the tuple is reported
  // even though the name is not there. The TError from local shows that the search did not create
  // it.
  EXPECT_EQ(nullptr, evalfield(ctx, expression("nosuch"), &tuple, &name));
  EXPECT_EQ(TTuple, tuple.type);
  EXPECT_EQ(id("nosuch"), name);
  EXPECT_EQ(TError, local("nosuch").type);

  // A numeric index counts from 0 and still reports the name of the field found. Past the end
  // there is neither a field nor a name, so the name comes back as 0.
  f = evalfield(ctx, expression("t[1]"), &tuple, &name);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(id("b"), name);
  EXPECT_EQ(nullptr, evalfield(ctx, expression("t[7]"), &tuple, &name));
  EXPECT_EQ(0u, name);

  f = evalfield(ctx, expression("t[\"A\"]"), &tuple, &name);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(1, f->value.integer);

  // Values that are no cell: a field of no tuple.
  f = evalfield(ctx, expression("s[1]"), &tuple, &name);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(TNull, tuple.type);
  EXPECT_EQ("y", text(f->value));
  // A computed value has no name and no tuple, yet evalfield still returns a field that holds it.
  f = evalfield(ctx, expression("1 + 1"), &tuple, &name);
  EXPECT_EQ(2, f->value.integer);
  EXPECT_EQ(0u, name);
  f = evalfield(ctx, expression("SrvServer"), &tuple, &name);
  EXPECT_EQ("CGI", text(f->value));
  EXPECT_EQ(TNull, tuple.type);
}

// EXPECT_EXIT runs the statement in a child process, so the exit with code 1 does not end the test
// run. A text node is no expression, so each of the three evaluators must refuse it and name
// itself in the message. The first two patterns are anchored at both ends, so nothing else may
// appear on stderr. Note that eval writes no blank before the quoted tag, while the others do.
TEST_F(EvalTest, InternalErrorsWriteOneLineAndExit) {
  Node *text = makeTextNode(ctx, "x", 1, NoPosition);
  EXPECT_EXIT(eval(ctx, text), ::testing::ExitedWithCode(1),
              "^eval: Internal error: not a valid expression tag'TKtext'\n$");
  EXPECT_EXIT(evallvalue(ctx, text), ::testing::ExitedWithCode(1),
              "^evallvalue: Internal error: not a valid expression tag 'TKtext'\n$");
  Value tuple;
  Identifier name;
  EXPECT_EXIT(evalfield(ctx, text, &tuple, &name), ::testing::ExitedWithCode(1),
              "evalfield: Internal error: not a valid expression tag 'TKtext'");
}

}  // namespace
