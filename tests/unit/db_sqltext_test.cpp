// SQL literals and values written into statement text, and the field
// lookup of the query stack through its levels.
#include <gtest/gtest.h>

#include <string>

#include "base/context.h"
#include "base/io.h"
#include "base/memory.h"
#include "database/querystack.h"
#include "database/sqltext.h"
#include "driver/context.h"

namespace {

// Writes SQL text into small stack buffers and compares the whole result, then drives the query
// stack with hand-made rows. Literals are quoted and cleaned by appendSqlString and
// appendSqlChars, whereas appendSqlValue writes a value bare and may shorten the String it is
// given. In the stack tests every field value encodes its row and place, so a lookup's result
// shows which level answered.
std::string literal(const char *text) {
  char storage[200];
  TextBuffer b;
  initTextBuffer(&b, storage, sizeof storage);
  appendSqlString(&b, text);
  return storage;
}

TEST(SqlText, StringLiterals) {
  // Quotes are doubled inside the outer pair, so two quotes become six. Backslashes vanish,
  // control characters turn into blanks, and bytes above 127 pass through. The literal with \x1f
  // is split because the following e would otherwise be read as another hex digit.
  struct {
    const char *text, *want;
  } cases[] = {
      {nullptr, "NULL"},
      {"", "NULL"},
      {"abc", "'abc'"},
      {"O'Brien", "'O''Brien'"},
      {"''", "''''''"},
      {"C:\\x", "'C:x'"},
      {"\\\\", "''"},
      {"a\tb\nc\rd\x1f" "e", "'a b c d e'"},
      {"caf\xe9", "'caf\xe9'"},
  };
  for (auto &c : cases) EXPECT_EQ(literal(c.text), c.want) << (c.text ? c.text : "(none)");
}

TEST(SqlText, CharsTakeOnlyTheirLength) {
  char storage[50];
  TextBuffer b;
  initTextBuffer(&b, storage, sizeof storage);
  // Three bytes of the text are ab', which gives 'ab''' with the inner quote doubled. The zero
  // length then adds NULL directly behind it.
  appendSqlChars(&b, "ab'cd", 3);
  appendSqlChars(&b, "xyz", 0);
  EXPECT_STREQ(storage, "'ab'''NULL");
}

struct SqlValueTest : ::testing::Test {
  RequestContext *ctx = createContext();
  void TearDown() override { destroyContext(ctx); }

  std::string append(Value *v) {
    char storage[500];
    TextBuffer b;
    initTextBuffer(&b, storage, sizeof storage);
    appendSqlValue(&b, v);
    return storage;
  }
};

TEST_F(SqlValueTest, NumbersAndOtherTypes) {
  Value i = makeInteger(-42), r = makeReal(2.5), n = kNullValue, t = kTrueValue;
  EXPECT_EQ(append(&i), "-42");
  EXPECT_EQ(append(&r), "2.500000");
  EXPECT_EQ(append(&n), "");
  EXPECT_EQ(append(&t), "");
  // 1e300 has 301 digits before the point; the point and six decimals add 7, so 308 bytes must fit
  // the 500 of the buffer.
  Value big = makeReal(1e300);
  EXPECT_EQ(append(&big).size(), 301u + 7u);
}

TEST_F(SqlValueTest, StringsLoseTrailingBlanksInPlace) {
  char text[] = "it's  \\ ";
  // The value borrows the array, so the trimming shows in text too: the last of 8 bytes is cut and
  // 7 remain. Inner blanks, the quote and the backslash stay.
  Value s = makeStringView(text, 8);
  EXPECT_EQ(append(&s), "it's  \\");
  EXPECT_EQ(s.str.length, 7);
  EXPECT_STREQ(text, "it's  \\");
  char blanks[] = "   ";
  Value b = makeStringView(blanks, 3);
  EXPECT_EQ(append(&b), "");
  EXPECT_EQ(b.str.length, 0);
  Value none = makeStringView(nullptr, 0);
  EXPECT_EQ(append(&none), "");
}

struct QueryStackTest : ::testing::Test {
  RequestContext *ctx = createContext();
  // Levels are popped while their rows still exist, and rows are released while the context that
  // releaseValue takes is alive.
  void TearDown() override {
    while (ctx->queries->depth) popQueryLevel(ctx);
    for (Value &row : rows) releaseValue(ctx, &row);
    destroyContext(ctx);
  }
  Value rows[3];
  Identifier id(const char *s) { return internName(ctx, s); }

  // A row with Integer fields named by the letters of `names`, each holding
  // tag * 10 + its place.
  Value row(int slot, const char *names, int tag) {
    makeEmptyTuple(ctx, &rows[slot]);
    for (int i = 0; names[i]; i++) {
      char name[2] = {names[i], 0};
      *appendField(ctx, rows[slot], id(name)) = makeInteger(tag * 10 + i);
    }
    return rows[slot];
  }
  // A query of 0 searches all levels. The rows here hold values from 10 up, so -1 can only mean
  // that no field was found.
  int at(Identifier field, Identifier query) {
    Field *f = findQueryField(ctx, field, query);
    return f ? f->value.integer : -1;
  }
};

TEST_F(QueryStackTest, LookupThroughLevels) {
  EXPECT_EQ(at(id("a"), 0), -1);
  ASSERT_TRUE(pushQueryLevel(ctx, id("outer"), row(0, "ab", 1)));
  ASSERT_TRUE(pushQueryLevel(ctx, 0, row(1, "bc", 2)));
  ASSERT_TRUE(pushQueryLevel(ctx, id("outer"), row(2, "c", 3)));
  EXPECT_EQ(at(id("c"), 0), 30);         // the innermost level first
  EXPECT_EQ(at(id("b"), 0), 20);         // then outwards
  EXPECT_EQ(at(id("a"), 0), 10);
  EXPECT_EQ(at(id("C"), 0), 30);         // names ignore letter case
  EXPECT_EQ(at(id("c"), id("outer")), 30);
  // A named lookup takes the innermost level of that name only.
  EXPECT_EQ(at(id("a"), id("outer")), -1);
  EXPECT_EQ(at(id("a"), id("other")), -1);
  // With the inner "outer" gone, the name reaches the first level, which has a = 10 but no c. The
  // unnamed level between them does not count.
  popQueryLevel(ctx);
  EXPECT_EQ(at(id("a"), id("outer")), 10);
  EXPECT_EQ(at(id("c"), id("outer")), -1);
}

TEST_F(QueryStackTest, FortyNineLevelsAtMost) {
  Value r = row(0, "a", 1);
  for (int i = 0; i < kMaxOpenQueries; i++) ASSERT_TRUE(pushQueryLevel(ctx, 0, r));
  EXPECT_FALSE(pushQueryLevel(ctx, 0, r));
  EXPECT_EQ(ctx->queries->depth, 49);
}

}  // namespace
