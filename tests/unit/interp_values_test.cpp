// Unit tests of values, tuples and their ownership.
#include <cstring>

#include "interp_support.h"
#include "platform/clock.h"

namespace {

using ValuesTest = InterpTest;

// The caller owns the tuple and gives it back with releaseValue.
Value tupleOf(RequestContext *ctx, int capacity) {
  Value t;
  makeTuple(ctx, &t, capacity);
  return t;
}

TEST_F(ValuesTest, AppendGrowsToTwiceThePlusThree) {
  Value t = tupleOf(ctx, 3);
  for (int i = 0; i < 4; i++) *appendField(ctx, t, 0) = makeInteger(i);
  // The fourth append finds the tuple full and grows it to 2 * 3 + 3 = 9.
  EXPECT_EQ(9, t.tuple->capacity);
  EXPECT_EQ(4, t.tuple->count);
  EXPECT_EQ(3, fieldAt(t, 3)->value.integer);
  releaseValue(ctx, &t);
}

TEST_F(ValuesTest, InsertDoublesTheCapacity) {
  Value t = tupleOf(ctx, 3);
  for (int i = 0; i < 3; i++) *appendField(ctx, t, id("f")) = makeInteger(i);
  // An insertion into a full tuple grows it from 3 to 6, not to 9 as an append does. The new field
  // is unnamed and Null, and the old field 1 moves to index 2.
  Field *f = insertFieldBefore(ctx, t, fieldAt(t, 1));
  EXPECT_EQ(6, t.tuple->capacity);
  EXPECT_EQ(0u, f->name);
  EXPECT_EQ(TNull, f->value.type);
  EXPECT_EQ(0, fieldAt(t, 0)->value.integer);
  EXPECT_EQ(1, fieldAt(t, 2)->value.integer);
  f = insertFieldAfter(ctx, t, fieldAt(t, 3));
  EXPECT_EQ(f, fieldAt(t, 4));
  EXPECT_EQ(5, t.tuple->count);
  releaseValue(ctx, &t);

  // A body of capacity 0 (the database layer makes them) still grows.
  Value z = tupleOf(ctx, 0);
  appendField(ctx, z, id("a"));
  // The append rule gives 2 * 0 + 3 = 3, whereas doubling alone would stay at 0.
  EXPECT_EQ(3, z.tuple->capacity);
  EXPECT_EQ(1, z.tuple->count);
  releaseValue(ctx, &z);
}

TEST_F(ValuesTest, NamesFindTheFirstFieldOnly) {
  Value t = tupleOf(ctx, 3);
  *appendField(ctx, t, 0) = makeInteger(0);
  *appendField(ctx, t, id("Name")) = makeInteger(1);
  *appendField(ctx, t, id("NAME")) = makeInteger(2);
  // Name 0 finds the first unnamed field. Names match without regard to case, so "Name" and "NAME"
  // are duplicates here and the earlier one wins.
  EXPECT_EQ(0, lookupField(t, 0)->integer);
  EXPECT_EQ(1, lookupField(t, id("name"))->integer);
  deleteFieldByName(ctx, t, id("name"));
  // The deletion took only the first match, which uncovers the second.
  EXPECT_EQ(2, lookupField(t, id("name"))->integer);
  deleteFieldByName(ctx, t, id("absent"));
  EXPECT_EQ(2, t.tuple->count);
  releaseValue(ctx, &t);
}

TEST_F(ValuesTest, DeleteFieldsStopsAtTheEnd) {
  Value t = tupleOf(ctx, 3);
  for (int i = 0; i < 5; i++) *appendField(ctx, t, 0) = makeString(ctx, "abc", 3);
  for (int i = 0; i < 5; i++) fieldAt(t, i)->value.flags = 0;
  deleteFields(ctx, t, fieldAt(t, 1), 2);
  EXPECT_EQ(3, t.tuple->count);
  // Only two fields remain from index 1 on, so a count of 10 removes those two and leaves field 0.
  deleteFields(ctx, t, fieldAt(t, 1), 10);
  EXPECT_EQ(1, t.tuple->count);
  releaseValue(ctx, &t);
}

TEST_F(ValuesTest, CloneIsDeepAndCopySharesInnerTuples) {
  run("<let t = emptytuple><let t.inner = emptytuple><let t.inner.x = 1>");
  Value t = local("t");
  Value copy = copyValue(ctx, t);
  Value clone = cloneValue(ctx, t);
  EXPECT_EQ(t.tuple, copy.tuple);
  EXPECT_NE(t.tuple, clone.tuple);
  EXPECT_EQ(0, clone.flags);
  // Writing 9 through the clone's inner tuple must leave the page's t.inner.x at 1, which a clone
  // of the outer level alone would not do.
  Value *inner = lookupField(clone, id("inner"));
  *lookupField(*inner, id("x")) = makeInteger(9);
  EXPECT_EQ("1", run("<? t.inner.x>"));
  releaseValue(ctx, &copy);
  EXPECT_EQ("1", run("<? t.inner.x>"));
  releaseValue(ctx, &clone);
}

TEST_F(ValuesTest, ReleasingOneHolderKeepsTheBodyForTheOther) {
  run("<let a = emptytuple><let a.s = \"kept\"><let b = a>");
  Value *a = lookupField(ctx->scopes->currentFrame->locals, id("a"));
  releaseValue(ctx, a);
  *a = kNullValue;
  EXPECT_EQ("kept", run("<? b.s>"));
}

TEST_F(ValuesTest, EvalexprTexts) {
  EXPECT_EQ("(tuple)", text(value("emptytuple")));
  EXPECT_EQ("true", text(kTrueValue));
  EXPECT_EQ("false", text(kFalseValue));
  EXPECT_EQ("2.500000", text(makeReal(2.5)));
  EXPECT_EQ("-7", text(makeInteger(-7)));
  EXPECT_EQ("(none)", text(kNullValue));
  EXPECT_EQ("(none)", text(makeStringView(nullptr, 0)));
}

TEST_F(ValuesTest, ReadVariableOrder) {
  run("<let SrvOs = \"mine\"><let x = 1><let t = emptytuple><let t.ff = 5>");
  Value locals = ctx->scopes->currentFrame->locals;
  // The server variable wins over the local of the same name, so "mine" is not seen.
  EXPECT_EQ("WIN95", text(readVariable(ctx, locals, id("SrvOs"))));
  EXPECT_EQ(1, readVariable(ctx, locals, id("X")).integer);
  EXPECT_EQ(TError, readVariable(ctx, locals, id("undefined")).type);
  // ff is the form data even in a scope that has a field named ff.
  Value t = *lookupField(locals, id("t"));
  EXPECT_EQ(ctx->values->ff.tuple, readVariable(ctx, t, id("ff")).tuple);
  EXPECT_TRUE(isServerVariable(ctx, id("SrvTZName")));
  // The Srv prefix alone does not make a name a server variable.
  EXPECT_FALSE(isServerVariable(ctx, id("SrvTrace")));
  EXPECT_FALSE(isServerVariable(ctx, id("ff")));
}

TEST_F(ValuesTest, ClockVariables) {
  LocalTime before = localNow();
  int32_t date = value("SrvDate").integer;
  int32_t time = value("SrvTime").integer;
  EXPECT_EQ(before.year * 10000 + before.month * 100 + before.day, date);
  // The time packs hours, minutes, seconds and milliseconds into decimal digits: 13:05:09.250
  // becomes 130509250. The latest time of a day, 235959999, stays below 240000000.
  int32_t earliest = before.hour * 10000000 + before.minute * 100000 + before.second * 1000 + before.millisecond;
  EXPECT_GE(time, earliest);
  EXPECT_LT(time, 240000000);
  EXPECT_EQ(static_cast<int32_t>(timeZoneOffset()), value("SrvTimeZone").integer);
  Value tz = value("SrvTZName");
  ASSERT_EQ(TTuple, tz.type);
  // The tuple is built for this read and marked TEMPORARY, so the reader has to release it.
  EXPECT_EQ(TEMPORARY, tz.flags);
  EXPECT_EQ(2, tz.tuple->count);
  EXPECT_NE(nullptr, lookupField(tz, id("0")));
  EXPECT_NE(nullptr, lookupField(tz, id("1")));
  releaseTemporary(ctx, tz);
}

TEST_F(ValuesTest, EnvironmentVariablesAreReadAtEachRead) {
  unsetenv("HTTP_ACCEPT");
  EXPECT_EQ(TNull, value("Srv_Http_Accept").type);
  setenv("HTTP_ACCEPT", "text/html", 1);
  EXPECT_EQ("text/html", text(value("Srv_Http_Accept")));
  setenv("SERVER_PORT", "8080", 1);
  // A port stays text even though it is all digits.
  EXPECT_EQ(TString, value("Srv_Server_Port").type);
  unsetenv("HTTP_ACCEPT");
  unsetenv("SERVER_PORT");
  unsetenv("REMOTE_ADDR");
  // With REMOTE_ADDR unset, SrvIp is Null while a request method is present; once that is removed
  // too, Srv_Remote_Addr reads "static".
  setenv("REQUEST_METHOD", "GET", 1);
  EXPECT_EQ(TNull, value("SrvIp").type);
  unsetenv("REQUEST_METHOD");
  EXPECT_EQ("static", text(value("Srv_Remote_Addr")));
}

}  // namespace
