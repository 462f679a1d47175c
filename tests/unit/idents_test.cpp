// Unit tests of the identifier table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "base/fixednames.h"
#include "base/idents.h"
#include "builtins/registry.h"
#include "driver/context.h"

namespace {

// Interns names in a fresh context for each test and checks the numbers and spellings that come
// back. Number 0 is the empty name, the fixed names fill the places below kFixedNameCount, and new
// names follow without gaps. Since 0 is not counted, identifierCount is also the highest number in
// use, which is why the tests expect the next name at count + 1.
struct IdentsTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~IdentsTest() override { destroyContext(ctx); }
  Identifier id(const char *s) { return internIdentifier(ctx, s, strlen(s)); }
};

// The place of a spelling in the fixed table, compared exactly.
Identifier fixedPlace(const char *spelling) {
  // The search uses strcmp and not the table's own lookup, so the expected number does not depend
  // on the case folding under test.
  for (Identifier n = 0; n < kFixedNameCount; n++)
    if (strcmp(kFixedNames[n], spelling) == 0) return n;
  // This is one past the last fixed place, so a spelling that is not found cannot pass for a fixed
  // name.
  return kFixedNameCount;
}

TEST_F(IdentsTest, EmptyNameIsZero) {
  EXPECT_EQ(0u, internIdentifier(ctx, "ignored", 0));
  EXPECT_STREQ("", identifierText(ctx, 0));
  EXPECT_EQ(0u, identifierLength(ctx, 0));
}

TEST_F(IdentsTest, CaseFoldsAsciiOnlyAndKeepsFirstSpelling) {
  Identifier base = identifierCount(ctx);
  Identifier name = id("Name");
  EXPECT_EQ(base + 1, name);
  EXPECT_EQ(name, id("NAME"));
  EXPECT_EQ(name, id("name"));
  EXPECT_STREQ("Name", identifierText(ctx, id("nAmE")));
  EXPECT_EQ(id("a"), id("A"));
  // Latin-1 letters are bytes above 127 and are not folded.
  EXPECT_NE(id("\xe4"), id("\xc4"));
  // Four names were added: Name, a, and the two Latin-1 bytes, which count separately. The other
  // spellings found existing entries.
  EXPECT_EQ(base + 4, identifierCount(ctx));
}

TEST_F(IdentsTest, ConsidersExactlyLengthBytes) {
  // The c lies beyond the given length, so the stored text must be cut and terminated after ab.
  Identifier ab = internIdentifier(ctx, "abc", 2);
  EXPECT_EQ(ab, id("AB"));
  EXPECT_STREQ("ab", identifierText(ctx, ab));
  EXPECT_EQ(2u, identifierLength(ctx, ab));
}

TEST_F(IdentsTest, BucketMatesAreToldApart) {
  // Same first letter, last letter and length: the same bucket.
  Identifier a = id("axyb"), b = id("ayxb"), c = id("AXYB");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  EXPECT_STREQ("ayxb", identifierText(ctx, b));
}

TEST_F(IdentsTest, DenseNumbersSurviveIndexGrowth) {
  Identifier base = identifierCount(ctx);
  char name[32];
  Identifier first = 0;
  for (int i = 0; i < 3000; i++) {
    snprintf(name, sizeof name, "n%d", i);
    Identifier got = id(name);
    EXPECT_EQ(base + 1 + static_cast<Identifier>(i), got);
    // The first number is kept to check after the loop that growth neither lost nor renumbered an
    // early entry.
    if (i == 0) first = got;
  }
  EXPECT_EQ(base + 3000, identifierCount(ctx));
  EXPECT_EQ(first, id("N0"));
  EXPECT_STREQ("n1024", identifierText(ctx, id("N1024")));
  EXPECT_STREQ("n2999", identifierText(ctx, base + 3000));
}

TEST_F(IdentsTest, FixedNamesAnswerInAnyCaseWithTheirOwnSpelling) {
  const struct {
    const char *asked;
    const char *shown;
  } cases[] = {
      {"HTML", "html"},         {"hstv", "hstv"},         {"arappend", "ArAppend"},
      {"SESSIONIDELETE", "sessioniDelete"}, {"Database", "database"}, {"FF", "ff"},
      {"srv_remote_host", "Srv_Remote_Host"}, {"srvfield", "SrvField"},
  };
  // Asking for a fixed name must find it and not add one, so the count has to be the same after
  // the loop.
  Identifier before = identifierCount(ctx);
  for (const auto &c : cases) {
    Identifier got = id(c.asked);
    EXPECT_EQ(fixedPlace(c.shown), got) << c.asked;
    EXPECT_LT(got, kFixedNameCount) << c.asked;
    EXPECT_STREQ(c.shown, identifierText(ctx, got)) << c.asked;
    EXPECT_EQ(strlen(c.shown), identifierLength(ctx, got)) << c.asked;
  }
  EXPECT_EQ(before, identifierCount(ctx));
  // Near misses are names of their own, numbered after the fixed ones.
  Identifier lens = id("lens");
  EXPECT_EQ(kFixedNameCount, lens);
  EXPECT_NE(lens, id("le"));
  EXPECT_NE(id("Srv_Field"), fixedPlace("SrvField"));
  EXPECT_STREQ("lens", identifierText(ctx, lens));
}

TEST_F(IdentsTest, EveryBuiltinNameFindsItsEntryAndNoOtherNameDoes) {
  // The loop runs two numbers past the fixed names, so findBuiltin is also asked about numbers
  // that no name has yet; it must answer null there.
  for (Identifier n = 0; n < kFixedNameCount + 2; n++) {
    const BuiltinEntry *e = findBuiltin(ctx, n);
    bool builtin = n >= kFirstBuiltinName && n < kFirstBuiltinName + kBuiltinNameCount;
    // The assertion ends the test on a mismatch, so e is not null where the entry is read below.
    ASSERT_EQ(builtin, e != nullptr) << n;
    if (builtin) {
      EXPECT_EQ(n, e->name);
      EXPECT_NE(nullptr, e->handler) << identifierText(ctx, n);
    }
  }
  const BuiltinEntry *open = findBuiltin(ctx, id("SessioniOpen"));
  ASSERT_NE(nullptr, open);
  EXPECT_EQ(2, open->minArgs);
  EXPECT_EQ(2, open->maxArgs);
}

}  // namespace
