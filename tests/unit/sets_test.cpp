// Unit tests of the bit sets.
#include <gtest/gtest.h>

#include "base/context.h"
#include "base/dynarray.h"
#include "base/io.h"
#include "driver/context.h"
#include "frontend/general.h"
#include "frontend/sets.h"

namespace {

// Checks bit sets and growable arrays against a request context that each fixture test creates and
// destroys. The set tests fill a set and then empty it with extract, which removes the smallest
// element, so the order of the calls is itself the check. The array tests follow a pointer and a
// count that the array functions update in place.
struct SetsTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~SetsTest() override { destroyContext(ctx); }
};

TEST_F(SetsTest, ExtractYieldsAscendingOrder) {
  BitSet s;
  makeSet(ctx, &s, 69);
  EXPECT_TRUE(isEmpty(&s));
  // Added out of order, with 31 and 32 on either side of a 32-bit boundary and 69 showing that the
  // bound given to makeSet is itself a valid element.
  for (unsigned e : {40u, 3u, 69u, 0u, 31u, 32u}) include(&s, e);
  unsigned expected[] = {0, 3, 31, 32, 40, 69};
  for (unsigned e : expected) {
    ASSERT_FALSE(isEmpty(&s));
    EXPECT_EQ(e, extract(&s));
  }
  EXPECT_TRUE(isEmpty(&s));
  releaseSet(ctx, &s);
}

TEST_F(SetsTest, LargestElement) {
  BitSet s;
  makeSet(ctx, &s, 69);
  include(&s, 69);
  EXPECT_FALSE(isEmpty(&s));
  EXPECT_EQ(69u, minimum(&s));
  EXPECT_EQ(69u, extract(&s));
  EXPECT_TRUE(isEmpty(&s));
  releaseSet(ctx, &s);
}

TEST_F(SetsTest, UnionKeepsWiderBounds) {
  BitSet a, b;
  makeSet(ctx, &a, 100);
  makeSet(ctx, &b, 100);
  include(&a, 50);
  include(&b, 7);
  include(&b, 99);
  setUnion(&a, &b);
  EXPECT_EQ(7, a.first);
  EXPECT_EQ(99, a.last);
  EXPECT_TRUE(contains(&a, 50));
  EXPECT_EQ(7u, extract(&a));
  EXPECT_EQ(50u, extract(&a));
  EXPECT_EQ(99u, extract(&a));
  EXPECT_TRUE(isEmpty(&a));
  EXPECT_TRUE(contains(&b, 99));  // the source is unchanged
  releaseSet(ctx, &a);
  releaseSet(ctx, &b);
}

TEST_F(SetsTest, ExcludeOfAbsentElementKeepsOthers) {
  BitSet s;
  makeSet(ctx, &s, 40);
  include(&s, 10);
  include(&s, 20);
  exclude(&s, 15);
  EXPECT_EQ(10u, extract(&s));
  EXPECT_EQ(20u, extract(&s));
  EXPECT_TRUE(isEmpty(&s));
  releaseSet(ctx, &s);
}

TEST_F(SetsTest, MakeArrayRoundsSizeAndCount) {
  struct Case {
    size_t size;
    long count;
    long roundedCount;
  } cases[] = {{3, 5, 5}, {1, 5, 8}, {2, 5, 6}, {8, 3, 3}, {1, 8, 8}};
  for (const Case &c : cases) {
    void *p = nullptr;
    long n = c.count;
    int before = ctx->io->memoryLeft;
    makeArray(ctx, &p, &n, c.size);
    EXPECT_EQ(c.roundedCount, n) << "size " << c.size;
    EXPECT_EQ(static_cast<long>(alignedElementSize(c.size)) * n, before - ctx->io->memoryLeft);
    releaseArray(ctx, &p, &n, c.size);
  }
  EXPECT_EQ(4u, alignedElementSize(3));
}

TEST_F(SetsTest, ExtendArrayKeepsContents) {
  void *p = nullptr;
  long n = 4;
  makeArray(ctx, &p, &n, sizeof(int));
  int *a = static_cast<int *>(p);
  for (int i = 0; i < 4; i++) a[i] = i * 7;
  extendArray(ctx, &p, &n, sizeof(int));
  EXPECT_EQ(8, n);
  // Extending may move the array, so the pointer is taken again from p.
  a = static_cast<int *>(p);
  for (int i = 0; i < 4; i++) EXPECT_EQ(i * 7, a[i]);
  releaseArray(ctx, &p, &n, sizeof(int));
}

TEST(General, BitHelpers) {
  // Zero has no logarithm; the function returns 0 for it, the same as for 1.
  EXPECT_EQ(0u, floorLog2(0));
  EXPECT_EQ(0u, floorLog2(1));
  EXPECT_EQ(3u, floorLog2(15));
  EXPECT_EQ(4u, floorLog2(16));
  EXPECT_EQ(31u, floorLog2(0x80000000u));
  EXPECT_EQ(1u, powerOfTwo(0));
  EXPECT_EQ(0x80000000u, powerOfTwo(31));
}

}  // namespace
