// SQLite's own allocator asks the C library for every block, eight bytes more
// than asked to keep the size in front of it. The SQLite ODBC driver copies
// each field of a result through it, so a 5000-row table of five columns is
// 25,000 calls of malloc and as many of free, a sixth of the instructions of
// the whole page. In a process that runs one page, blocks need not go back to
// the C library at all: here they come from large chunks, by size class, and
// a freed block waits on its class's list for the next request of that size.
// The chunks are released when the process ends. A process that serves many
// pages keeps SQLite's allocator, which gives memory back.
#include "database/sqlitememory.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every block starts with this header; SQLite gets the bytes after it.
struct BlockHeader {
  uint64_t capacity;  // bytes usable after the header
};

constexpr int kHeader = sizeof(BlockHeader);  // keeps blocks 8-byte aligned
constexpr int kGrain = 16;                    // class step of a whole block
constexpr int kClasses = 32;                  // blocks of 16 .. 512 bytes
constexpr int kMaxSmall = kClasses * kGrain - kHeader;  // largest pooled request
constexpr size_t kChunk = 64 << 10;           // bytes carved at a time

// A freed small block, linked through its usable bytes.
struct FreeBlock {
  FreeBlock *next;  // next free block of the same class
};

// Process state: SQLite and its allocator are one per process.
struct Pool {
  FreeBlock *free[kClasses + 1];  // by class (1 .. kClasses); 0 unused
  char *next;                     // first uncarved byte of the current chunk
  char *end;                      // end of the current chunk
};
Pool pool;

// The class of a small request: whole blocks of kGrain bytes, header included.
int classOf(int size) { return (size + kHeader + kGrain - 1) / kGrain; }

int capacityOf(int cls) { return cls * kGrain - kHeader; }

BlockHeader *headerOf(void *block) { return static_cast<BlockHeader *>(block) - 1; }

// A fresh block of class cls from the current chunk, or from a new one.
void *carve(int cls) {
  size_t bytes = static_cast<size_t>(cls) * kGrain;
  if (static_cast<size_t>(pool.end - pool.next) < bytes) {
    // The rest of the old chunk (under 512 bytes) is left unused.
    char *chunk = static_cast<char *>(malloc(kChunk));
    if (!chunk) return nullptr;
    pool.next = chunk;
    pool.end = chunk + kChunk;
  }
  auto *header = reinterpret_cast<BlockHeader *>(pool.next);
  pool.next += bytes;
  header->capacity = static_cast<uint64_t>(capacityOf(cls));
  return header + 1;
}

// A block of at least size bytes, null when the C library has no memory: a
// small one from its class's free list or carved, a large one (over 504
// bytes) from malloc.
void *allocate(int size) {
  if (size < 1) size = 1;
  if (size <= kMaxSmall) {
    int cls = classOf(size);
    FreeBlock *block = pool.free[cls];
    if (!block) return carve(cls);
    pool.free[cls] = block->next;
    return block;
  }
  auto *header = static_cast<BlockHeader *>(malloc(static_cast<size_t>(size) + kHeader));
  if (!header) return nullptr;
  header->capacity = static_cast<uint64_t>(size);
  return header + 1;
}

// Puts a small block on its class's free list and gives a large one back to
// the C library; the header tells which.
void release(void *block) {
  if (!block) return;
  BlockHeader *header = headerOf(block);
  if (header->capacity > static_cast<uint64_t>(kMaxSmall)) {
    free(header);
    return;
  }
  int cls = classOf(static_cast<int>(header->capacity));
  assert(capacityOf(cls) == static_cast<int>(header->capacity));
  auto *freed = static_cast<FreeBlock *>(block);
  freed->next = pool.free[cls];
  pool.free[cls] = freed;
}

// The usable bytes of a block, at least what was asked for.
int sizeOf(void *block) { return block ? static_cast<int>(headerOf(block)->capacity) : 0; }

// SQLite rounds every request with this before allocating, and uses the
// rounded size in full.
int roundUp(int size) {
  if (size < 1) size = 1;
  if (size <= kMaxSmall) return capacityOf(classOf(size));
  return (size + 7) & ~7;
}

// The block resized to size bytes, its contents kept up to the smaller of
// the two sizes: in place when the class stays, by realloc between large
// sizes, otherwise moved. Null, with the block untouched, when there is no
// memory.
void *resize(void *block, int size) {
  if (!block) return allocate(size);
  BlockHeader *header = headerOf(block);
  uint64_t old = header->capacity;
  if (old > static_cast<uint64_t>(kMaxSmall) && size > kMaxSmall) {
    auto *grown = static_cast<BlockHeader *>(realloc(header, static_cast<size_t>(size) + kHeader));
    if (!grown) return nullptr;
    grown->capacity = static_cast<uint64_t>(size);
    return grown + 1;
  }
  if (size <= kMaxSmall && old <= static_cast<uint64_t>(kMaxSmall) && classOf(size) == classOf(static_cast<int>(old)))
    return block;
  void *moved = allocate(size);
  if (!moved) return nullptr;
  memcpy(moved, block, old < static_cast<uint64_t>(size) ? old : static_cast<size_t>(size));
  release(block);
  return moved;
}

int initialize(void *) { return 0; }
void shutdown(void *) {}

const SqliteMemoryMethods kMethods = {allocate, release, resize, sizeOf, roundUp, initialize, shutdown, nullptr};

}  // namespace

const SqliteMemoryMethods *onePageSqliteMemory() { return &kMethods; }
