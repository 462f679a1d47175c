// Generated pages run from their translation and from the tree give the same output.
#include <cstdint>
#include <string>

#include "interp_support.h"

namespace {

// A small generator of well-formed pages that run without errors: Integer,
// String and Boolean expressions over a few variables, nested <if>s,
// counted <while> loops with <break>s, and calls of two functions.
struct PageGenerator {
  // Every choice in a page comes from this number, so a fixed seed repeats the same sequence of
  // choices.
  uint32_t state;

  // Returns 0 to n - 1; n must not be 0. The low eight bits are dropped because in a generator
  // modulo 2^32 they repeat after short periods.
  uint32_t next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }

  std::string integer(int depth) {
    // A leaf is forced at depth 0, which ends the recursion, and is picked one time in four above
    // it. Literals run from -1000 to 999.
    if (depth <= 0 || next(4) == 0) {
      switch (next(4)) {
        case 0: return std::to_string(static_cast<int>(next(2000)) - 1000);
        case 1: return "a";
        case 2: return "b";
        default: return "c";
      }
    }
    switch (next(9)) {
      case 0: return "(" + integer(depth - 1) + " + " + integer(depth - 1) + ")";
      case 1: return "(" + integer(depth - 1) + " - " + integer(depth - 1) + ")";
      case 2: return "(" + integer(depth - 1) + " * " + integer(depth - 1) + ")";
      // Constant divisors that are never 0.
      case 3: return "(" + integer(depth - 1) + " / " + std::to_string(next(9) + 1) + ")";
      case 4: return "(" + integer(depth - 1) + " % " + std::to_string(next(9) + 1) + ")";
      case 5: return "-" + integer(depth - 1);
      case 6: return "f(" + integer(depth - 1) + ", " + integer(depth - 1) + ")";
      // Assigns in the middle of an expression, so the two ways of running must also agree on the
      // order in which operands are evaluated.
      case 7: return "(a = " + integer(depth - 1) + ")";
      default: return "len(" + text(depth - 1) + ")";
    }
  }

  std::string text(int depth) {
    if (depth <= 0 || next(3) == 0) return next(2) ? "s" : "\"x" + std::to_string(next(10)) + "\"";
    switch (next(3)) {
      case 0: return "(" + text(depth - 1) + " + " + text(depth - 1) + ")";
      case 1: return "left(" + text(depth - 1) + ", 3)";
      default: return "g(" + text(depth - 1) + ")";
    }
  }

  std::string condition(int depth) {
    static const char *const comparisons[] = {" < ", " <= ", " == ", " != "};
    if (depth <= 0 || next(3)) return integer(depth) + comparisons[next(4)] + integer(depth);
    switch (next(3)) {
      case 0: return "(" + condition(depth - 1) + ") && (" + condition(depth - 1) + ")";
      case 1: return "(" + condition(depth - 1) + ") || (" + condition(depth - 1) + ")";
      default: return "!(" + condition(depth - 1) + ")";
    }
  }

  std::string statements(int depth, int loops) {
    std::string out;
    for (uint32_t n = next(4) + 1; n > 0; n--) out += statement(depth, loops);
    return out;
  }

  // loops counts the enclosing loops: it names the counter and tells whether a break is allowed.
  // At depth 0 only the first three cases can be chosen, and none of them nests.
  std::string statement(int depth, int loops) {
    switch (depth > 0 ? next(8) : next(3)) {
      case 0: return "<let " + std::string(next(2) ? "b" : "c") + " = " + integer(3) + ">";
      // The cut to 20 characters keeps s from growing pass by pass when a loop joins it to itself.
      case 1: return "<let s = left(" + text(2) + ", 20)>";
      case 2: return "[<? " + integer(3) + ">|<? s>]";
      case 3:
      case 4:
        return "<if " + condition(2) + ">" + statements(depth - 1, loops) +
               (next(2) ? "<else>" + statements(depth - 1, loops) : "") + "</if>";
      case 5: {
        // A counted loop: its counter is its own, so every loop ends.
        std::string i = "i" + std::to_string(loops);
        // The counter steps before the generated statements. A bound of 3 gives at most three
        // passes, a bound of 0 none; a nested loop counts in i1 while its outer loop uses i0.
        return "<let " + i + " = 0><while " + i + " < " + std::to_string(next(6)) + "><let " + i +
               " = " + i + " + 1>" + statements(depth - 1, loops + 1) + "</while>";
      }
      case 6:
        // Outside a loop a break would stop the page's own list before the closing values are
        // written.
        return loops ? "<if " + condition(1) + "><break></if>" : "<? c>";
      default:
        // Only k0 is printed, and page() sets it first, so the read finds a field even when k1 or
        // k2 is assigned.
        return "<let t.k" + std::to_string(next(3)) + " = " + integer(2) + "><? t.k0>";
    }
  }

  std::string page() {
    return "<def f x, y><if x < y><return x - y></if><return (x * 3 + y) % 1000></def>"
           "<def g u><return left(u + \"ab\", 12)></def>"
           "<let a = 1><let b = 2><let c = 3><let s = \"s\"><let t = emptytuple><let t.k0 = 0>" +
           statements(3, 0) + "=<? a>,<? b>,<? c>,<? s>";
  }
};

struct TranslateTest : InterpTest {
  // Each run gets a new context, so no variable or definition carries over. The old one is
  // destroyed first because SetUp overwrites ctx.
  std::string runWith(const std::string &source, bool tree) {
    TearDown();
    SetUp();
    ctx->scopes->treeWalk = tree;
    return run(source.c_str());
  }
};

TEST_F(TranslateTest, GeneratedPagesRunAsFromTheTree) {
  PageGenerator g{20261218};
  for (int i = 0; i < 400; i++) {
    // The text is generated once and given to both runs; calling page() again would advance the
    // state and yield another page.
    std::string page = g.page();
    std::string fromTree = runWith(page, true);
    std::string translated = runWith(page, false);
    ASSERT_EQ(fromTree, translated) << "page " << i << ": " << page;
  }
}

}  // namespace
