// The rules of the built-in functions that pages cannot see directly:
// search bounds, number conversion edges, the generator, the growth of
// arrays, the sort order, the slice bounds and capacities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/context.h"
#include "builtins/library.h"
#include "builtins/numbers.h"
#include "builtins/random.h"
#include "builtins/textops.h"
#include "builtins/tupleops.h"
#include "driver/context.h"
#include "frontend/tree.h"

namespace {

// An empty pattern matches at the start position up to and including the text's length: start 3 in
// "abc" gives 3, start 4 gives -1. Results count from the beginning of the text, not from the
// start, so "abab" searched from 1 gives 2.
TEST(TextOps, FindFoldedStaysInsideTheText) {
  struct Case {
    const char *text, *pattern;
    int32_t start, expected;
  } cases[] = {
      {"Hello", "LL", 0, 2}, {"abc", "abcd", 0, -1}, {"aXa", "A", 1, 2},
      {"abc", "", 3, 3},     {"abc", "", 4, -1},     {"", "", 0, 0},
      {"abab", "AB", 1, 2},  {"ab", "b", 2, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, findFolded(c.text, static_cast<int32_t>(strlen(c.text)), c.pattern,
                                     static_cast<int32_t>(strlen(c.pattern)), c.start))
        << c.text << " / " << c.pattern << " from " << c.start;
}

// An empty pattern is found at the very end, so "abc" gives its length, 3; a pattern longer than
// the text gives -1.
TEST(TextOps, FindLastComparesOverTheLengths) {
  EXPECT_EQ(3, findLast("a/b/c", 5, "/", 1));
  EXPECT_EQ(3, findLast("abc", 3, "", 0));
  EXPECT_EQ(-1, findLast("ab", 2, "abc", 3));
  // Bytes after a NUL still count.
  EXPECT_EQ(2, findLast("a\0b", 3, "b", 1));
}

// Counting resumes behind each match: in "aaa" the match at 0 leaves a single "a", so the answer
// is 1, not 2.
TEST(TextOps, OccurrencesDoNotOverlap) {
  EXPECT_EQ(1, countOccurrences("aaa", "aa"));
  EXPECT_EQ(2, countOccurrences("aaaa", "aa"));
  EXPECT_EQ(0, countOccurrences("", "a"));
  EXPECT_EQ(3, countOccurrences("a-b-c-", "-"));
}

TEST(TextOps, ReplacedLengthDoesNotOverflow) {
  // The result is the length plus count times (new minus old): 2147483647 + 2147483647 * (2 - 1) =
  // 4294967294, which needs 64 bits.
  EXPECT_EQ(int64_t{4294967294}, replacedLength(2147483647, 2147483647, 1, 2));
  EXPECT_EQ(int64_t{-2147483647} * 2147483646 + 2147483647,
            replacedLength(2147483647, 2147483647, 2147483647, 1));
  EXPECT_EQ(3, replacedLength(5, 2, 2, 1));
  // With no occurrences the replacement's size must not matter.
  EXPECT_EQ(5, replacedLength(5, 0, 1, 9));
}

// Base 0 goes by the prefix, so "017" is octal 15. Spaces around the number are accepted but a
// trailing newline is not, and values outside 32 bits are clamped to the nearest limit, even when
// they exceed 64 bits.
TEST(Numbers, TextToInteger) {
  struct Case {
    const char *text;
    int base;
    bool ok;
    int32_t value;
  } cases[] = {
      {"  42  ", 10, true, 42},   {"4 2", 10, false, 0},           {"", 10, false, 0},
      {" \t", 10, false, 0},      {"x", 10, false, 0},             {"ff", 16, true, 255},
      {"0x1F", 0, true, 31},      {"017", 0, true, 15},            {"0x1f", 16, true, 31},
      {"99999999999", 10, true, 2147483647},                       {"-99999999999", 10, true, INT32_MIN},
      {"99999999999999999999999", 10, true, 2147483647},           {"z", 36, true, 35},
      {"1", 1, false, 0},         {"1", 37, false, 0},             {"1", -2, false, 0},
      {"12\n", 10, false, 0},     {"-0", 10, true, 0},             {"+", 10, false, 0},
  };
  for (const Case &c : cases) {
    // No case expects -7, so a conversion that reports success without storing a number is caught.
    int32_t n = -7;
    EXPECT_EQ(c.ok, textToInteger(c.text, c.base, &n)) << c.text << " base " << c.base;
    // On failure only the return value is checked; what is left in the output is not pinned down.
    if (c.ok) {
      EXPECT_EQ(c.value, n) << c.text;
    }
  }
}

TEST(Numbers, TextToReal) {
  double d = 0;
  EXPECT_TRUE(textToReal("1.5e3", &d));
  EXPECT_EQ(1500.0, d);
  EXPECT_TRUE(textToReal(" 2 ", &d));
  EXPECT_EQ(2.0, d);
  EXPECT_FALSE(textToReal("2,5", &d));
  EXPECT_FALSE(textToReal("", &d));
  EXPECT_FALSE(textToReal("\t", &d));
  EXPECT_FALSE(textToReal("e5", &d));
}

TEST(Numbers, TruncationKeepsTheLow32Bits) {
  EXPECT_EQ(3, truncateToInteger(3.9));
  EXPECT_EQ(-3, truncateToInteger(-3.9));
  // 4294967297 is 2^32 + 1, so the low 32 bits are 1. In the same way 2^31 becomes the sign bit
  // alone, and -2^31 - 1 wraps to the largest integer.
  EXPECT_EQ(1, truncateToInteger(4294967297.0));
  EXPECT_EQ(INT32_MIN, truncateToInteger(2147483648.0));
  EXPECT_EQ(2147483647, truncateToInteger(-2147483649.0));
  // Beyond 64 bits the whole number is a multiple of 2^32.
  EXPECT_EQ(0, truncateToInteger(1e30));
  EXPECT_EQ(0, truncateToInteger(INFINITY));
  EXPECT_EQ(0, truncateToInteger(NAN));
}

TEST(Random, SequenceFromTheInitialState) {
  uint32_t state = 1;
  EXPECT_EQ(41, randomDraw(&state));
  EXPECT_EQ(18467, randomDraw(&state));
  state = 1;
  // A number joins two draws, the first in the high half: 41 * 65536 + 18467 = 2705443. The state
  // is reset first because the two draws above advanced it.
  EXPECT_EQ(2705443, randomNumber(&state));
  EXPECT_EQ(415131524, randomNumber(&state));
  // The state wraps modulo 2^32; numbers stay non-negative.
  state = 0xffffffffu;
  for (int i = 0; i < 1000; i++) {
    int32_t n = randomNumber(&state);
    ASSERT_GE(n, 0);
    // Each draw has 15 bits, so bit 15, just above the low draw, stays clear.
    ASSERT_EQ(0, n & 0x8000);
  }
}

// A new count up to 1000 is doubled. Above that the capacity is the larger of the new count and
// the old count plus 1000: 999 to 1001 gives 1999, but 0 to 1500 gives 1500.
TEST(TupleRules, GrowthCapacity) {
  struct Case {
    int32_t oldCount;
    int64_t newCount, capacity;
  } cases[] = {
      {0, 1, 2},       {3, 5, 10},      {0, 1000, 2000},  {999, 1001, 1999},
      {1500, 1501, 2500}, {0, 1500, 1500}, {5000, 5001, 6000}, {0, 20000, 20000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.capacity, growthCapacity(c.oldCount, c.newCount)) << c.oldCount << "->" << c.newCount;
  // A count beyond 32 bits is refused with -1, while a capacity that would pass the limit is cut
  // to it.
  EXPECT_EQ(-1, growthCapacity(INT32_MAX, int64_t{INT32_MAX} + 1));
  EXPECT_EQ(INT32_MAX, growthCapacity(INT32_MAX - 10, INT32_MAX - 5));
}

TEST(TupleRules, SpellingsCompareWithLettersInLowerCase) {
  EXPECT_LT(compareSpellings("", "a"), 0);
  // This fixes the direction of the folding: "_" sorts before "a" but after "A", so folding to
  // upper case would reverse the result.
  EXPECT_LT(compareSpellings("_x", "A"), 0);
  EXPECT_LT(compareSpellings("A", "b"), 0);
  EXPECT_EQ(0, compareSpellings("Name", "nAME"));
  EXPECT_LT(compareSpellings("x", "xy"), 0);
  EXPECT_GT(compareSpellings("Y", "xy"), 0);
  // Bytes above 127 compare unsigned, after every ASCII letter.
  EXPECT_GT(compareSpellings("\xe4", "z"), 0);
}

// The start is clamped to the existing elements and the end to between start and count. With 3
// elements, 5 to 9 therefore gives [2, 3), the last element, and 2 to 1 gives the empty [2, 2).
TEST(TupleRules, SliceBounds) {
  struct Case {
    int32_t count, from, to, first, end;
  } cases[] = {
      {3, 1, 3, 1, 3},  {3, -5, 1, 0, 1}, {3, 5, 9, 2, 3}, {3, 2, 1, 2, 2},
      {3, 0, 99, 0, 3}, {0, 0, 5, 0, 0},  {0, -3, -9, 0, 0}, {3, 1, -4, 1, 1},
  };
  for (const Case &c : cases) {
    int32_t first = -1, end = -1;
    sliceBounds(c.count, c.from, c.to, &first, &end);
    EXPECT_EQ(c.first, first) << c.count << " " << c.from << " " << c.to;
    EXPECT_EQ(c.end, end) << c.count << " " << c.from << " " << c.to;
  }
}

// Handlers called with constant arguments, for the capacities they choose.
struct HandlerTest : ::testing::Test {
  // Tests may replace the context; the destructor destroys whichever one is current.
  RequestContext *ctx = createContext();
  std::vector<Node *> args;
  ~HandlerTest() override { destroyContext(ctx); }

  // Arguments reach the handler in the order these helpers are called.
  void integer(int32_t i) {
    ConstNode *c = makeConst(ctx, NoPosition);
    c->value = makeInteger(i);
    args.push_back(c);
  }
  void emptyTuple() {
    ConstNode *c = makeConst(ctx, NoPosition);
    c->value.type = TTuple;  // the emptytuple literal
    args.push_back(c);
  }
  // The result is read from the slot passed in, not from the handler's returned pointer. The list
  // is cleared so that the next call starts without arguments; a tuple result is the caller's to
  // release.
  Value call(BuiltinHandler h) {
    Value r{};
    h(&r, ctx, static_cast<int32_t>(args.size()), args.data());
    args.clear();
    return r;
  }
};

TEST_F(HandlerTest, ArrayRoomIsSizePlusFiveOrTheGivenCapacity) {
  struct Case {
    std::vector<int32_t> arguments;
    // A given capacity below the size is raised to it: size 3 with capacity 1 gets 3 slots.
    int32_t count, capacity;
  } cases[] = {{{3}, 3, 8}, {{0}, 0, 5}, {{3, 1}, 3, 3}, {{2, 10}, 2, 10}};
  for (const Case &c : cases) {
    for (int32_t a : c.arguments) integer(a);
    Value r = call(builtinArray);
    ASSERT_EQ(TTuple, r.type);
    EXPECT_EQ(TEMPORARY, r.flags);
    EXPECT_EQ(c.count, r.tuple->count);
    EXPECT_EQ(c.capacity, r.tuple->capacity);
    for (int32_t i = 0; i < r.tuple->count; i++) {
      EXPECT_EQ(0u, r.tuple->fields[i].name);
      EXPECT_EQ(TNull, r.tuple->fields[i].value.type);
    }
    releaseValue(ctx, &r);
  }
}

// Growth happens once for all the values, from an old count of 0: 10 values give 20 slots, and
// 1500 exceeds 0 + 1000, so it gets exactly 1500.
TEST_F(HandlerTest, ArAppendAndArConcatGrowByTheRule) {
  struct Case {
    BuiltinHandler handler;
    int32_t values, capacity;
  } cases[] = {
      {builtinArAppend, 1, 3},      // the empty tuple's own 3 slots suffice
      {builtinArAppend, 10, 20},    {builtinArAppend, 900, 1800},
      {builtinArAppend, 1500, 1500}, {builtinArConcat, 10, 20}, {builtinArConcat, 98, 196},
  };
  for (const Case &c : cases) {
    emptyTuple();
    for (int32_t i = 0; i < c.values; i++) integer(i);
    Value r = call(c.handler);
    ASSERT_EQ(TTuple, r.type);
    EXPECT_EQ(c.values, r.tuple->count);
    EXPECT_EQ(c.capacity, r.tuple->capacity) << c.values;
    // The last value must sit in the last field, which shows that argument order is kept.
    EXPECT_EQ(c.values - 1, r.tuple->fields[c.values - 1].value.integer);
    releaseValue(ctx, &r);
  }
}

TEST_F(HandlerTest, SliceOfAnEmptyTupleIsEmpty) {
  emptyTuple();
  integer(0);
  integer(5);
  Value r = call(builtinTuSlice);
  ASSERT_EQ(TTuple, r.type);
  EXPECT_EQ(0, r.tuple->count);
  // Even an empty slice gets room for one element.
  EXPECT_EQ(1, r.tuple->capacity);
  releaseValue(ctx, &r);
}

TEST_F(HandlerTest, RandomStartsAtTheSameNumberInEveryContext) {
  Value first = call(builtinRandom);
  // The generator's state belongs to the context, so a new one must start over. The first result
  // is a plain integer and stays readable after its context is gone.
  destroyContext(ctx);
  ctx = createContext();
  EXPECT_EQ(2705443, first.integer);
  EXPECT_EQ(2705443, call(builtinRandom).integer);
  integer(-1);
  call(builtinSrandom);
  // Seeding with -1 gives the draws 35 and 29739: 35 * 65536 + 29739 = 2323499.
  EXPECT_EQ(2323499, call(builtinRandom).integer);
}

}  // namespace
