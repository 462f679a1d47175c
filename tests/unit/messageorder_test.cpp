// The order of the message list for the source display: each file's entries
// by position, in the places the file's entries had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/messagelist.h"
#include "debugger/messageorder.h"
#include "driver/context.h"

namespace {

struct Entry {
  const char *file;  // null: an entry without a file
  unsigned line, column;
};

struct MessageOrderTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~MessageOrderTest() override { destroyContext(ctx); }

  // Records the entries in order, each one's index in its code. Every name
  // is recorded from a copy of its own, so that equal names are equal by
  // their bytes only.
  std::deque<std::string> names;  // grows without moving what it holds
  void record(const std::vector<Entry> &entries) {
    uint16_t code = 0;
    for (const Entry &e : entries) {
      ErrorMessage *m = recordMessage(ctx);
      m->code = code++;
      m->position = positionWord(e.line, e.column);
      if (e.file) {
        names.emplace_back(e.file);
        m->file = names.back().c_str();
      }
    }
  }

  // The codes in list order; checks that the tail is the last entry.
  std::vector<int> codes() {
    std::vector<int> out;
    ErrorMessage *last = nullptr;
    for (ErrorMessage *m = ctx->errors->head; m; m = m->next) {
      out.push_back(m->code);
      last = m;
    }
    EXPECT_EQ(last, ctx->errors->tail);
    return out;
  }
};

TEST_F(MessageOrderTest, EachFileIsSortedInThePlacesItHad) {
  struct Case {
    const char *what;
    std::vector<Entry> entries;
    std::vector<int> order;  // the codes after sorting
  };
  const Case cases[] = {
      {"an empty list", {}, {}},
      {"one entry", {{"a", 5, 1}}, {0}},
      {"lines, then columns",
       {{"a", 3, 1}, {"a", 1, 9}, {"a", 1, 2}, {"a", 2, 7}},
       {2, 1, 3, 0}},
      {"equal positions keep the order they were recorded in",
       {{"a", 2, 4}, {"a", 1, 1}, {"a", 2, 4}, {"a", 2, 4}},
       {1, 0, 2, 3}},
      {"two files interleaved keep their places",
       {{"a", 3, 1}, {"b", 2, 1}, {"a", 1, 1}, {"b", 1, 1}, {"a", 2, 1}},
       {2, 3, 4, 1, 0}},
      {"entries without a file are sorted among themselves",
       {{nullptr, 9, 1}, {"a", 2, 1}, {nullptr, 1, 1}, {"a", 1, 1}},
       {2, 3, 0, 1}},
      {"a file name and a longer one that starts with it are two files",
       {{"ab", 2, 1}, {"a", 3, 1}, {"ab", 1, 1}, {"a", 1, 1}},
       {2, 3, 0, 1}},
  };
  for (const Case &c : cases) {
    clearMessages(ctx);
    record(c.entries);
    sortMessages(ctx);
    EXPECT_EQ(c.order, codes()) << c.what;
  }
}

// Many files with entries spread over the list: the same order as sorting
// each file's entries on their own and putting them back.
TEST_F(MessageOrderTest, ManyFilesAgreeWithSortingEachFileAlone) {
  const int kEntries = 20000, kFiles = 3000;
  std::vector<std::string> files;
  for (int f = 0; f < kFiles; f++) files.push_back("lib\\f" + std::to_string(f) + ".tnx");
  std::vector<Entry> entries;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int i = 0; i < kEntries; i++) {
    uint32_t f = next(kFiles + 1);  // kFiles: no file
    entries.push_back({f == kFiles ? nullptr : files[f].c_str(), next(50) + 1, next(4) + 1});
  }
  record(entries);
  // The codes only go up to 65535; the entries are few enough.
  static_assert(kEntries < 65536);

  std::map<std::string, std::vector<int>> byFile;  // "" for no file
  for (int i = 0; i < kEntries; i++) byFile[entries[i].file ? entries[i].file : ""].push_back(i);
  std::vector<int> expected(kEntries);
  for (auto &[name, places] : byFile) {
    std::vector<int> sorted = places;
    std::stable_sort(sorted.begin(), sorted.end(), [&](int x, int y) {
      const Entry &a = entries[x], &b = entries[y];
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (size_t k = 0; k < places.size(); k++) expected[places[k]] = sorted[k];
  }

  sortMessages(ctx);
  EXPECT_EQ(expected, codes());
}

}  // namespace
