// The one-page allocator SQLite is given: sizes, reuse and resizing as
// SQLite relies on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/sqlitememory.h"

namespace {

const SqliteMemoryMethods &methods() { return *onePageSqliteMemory(); }

// SQLite rounds a request, allocates the rounded size and may use all of it:
// the block must hold what was rounded, be 8-byte aligned, and report it.
TEST(SqliteMemoryTest, BlocksHoldTheirRoundedSize) {
  const int sizes[] = {1, 7, 8, 9, 24, 100, 503, 504, 505, 4096, 70000};
  for (int size : sizes) {
    int rounded = methods().roundUp(size);
    EXPECT_GE(rounded, size) << size;
    void *block = methods().allocate(rounded);
    ASSERT_NE(nullptr, block) << size;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 8) << size;
    EXPECT_EQ(rounded, methods().sizeOf(block)) << size;
    memset(block, 0x5a, static_cast<size_t>(rounded));  // caught by the sanitizer if short
    methods().release(block);
  }
}

// Live blocks never overlap, and a freed small block serves the next request
// of its class.
TEST(SqliteMemoryTest, FreedBlocksAreReusedAndLiveOnesKept) {
  std::vector<unsigned char *> blocks;
  for (int i = 0; i < 5000; i++) {
    int size = 1 + i % 300;
    auto *block = static_cast<unsigned char *>(methods().allocate(size));
    ASSERT_NE(nullptr, block);
    memset(block, i & 0xff, static_cast<size_t>(size));
    blocks.push_back(block);
  }
  for (int i = 0; i < 5000; i++) {
    int size = 1 + i % 300;
    for (int k = 0; k < size; k++) ASSERT_EQ(i & 0xff, blocks[i][k]) << "block " << i;
  }
  void *freed = blocks[42];
  methods().release(freed);
  EXPECT_EQ(freed, methods().allocate(1 + 42 % 300));
  for (unsigned char *block : blocks) methods().release(block);
}

// Resizing keeps the bytes that fit, within a class, across classes and
// between pooled and large blocks in both directions.
TEST(SqliteMemoryTest, ResizingKeepsContents) {
  const int steps[] = {10, 12, 40, 400, 600, 5000, 100000, 3000, 300, 20};
  int size = 5;
  auto *block = static_cast<unsigned char *>(methods().allocate(size));
  ASSERT_NE(nullptr, block);
  for (int k = 0; k < size; k++) block[k] = static_cast<unsigned char>(k * 7);
  for (int next : steps) {
    block = static_cast<unsigned char *>(methods().resize(block, next));
    ASSERT_NE(nullptr, block) << next;
    ASSERT_GE(methods().sizeOf(block), next);
    int kept = size < next ? size : next;
    for (int k = 0; k < kept; k++) ASSERT_EQ(static_cast<unsigned char>(k * 7), block[k]) << next;
    for (int k = kept; k < next; k++) block[k] = static_cast<unsigned char>(k * 7);
    size = next;
  }
  methods().release(block);
  methods().release(nullptr);
}

}  // namespace
