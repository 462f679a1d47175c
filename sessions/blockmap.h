// The block map and work stack of session saves and loads.
//
// The map takes a key (a tuple body's address or a block's offset) to a
// number, in a hash table that grows.
#pragma once

#include <cstdint>

struct RequestContext;

struct BlockMap {
  uint64_t *keys;    // key + 1 per slot, 0 for an empty slot
  uint32_t *values;  // the number stored with the key
  uint32_t mask;     // slots - 1; the slots are a power of two
  uint32_t used;     // keys stored
};

void initBlockMap(RequestContext *ctx, BlockMap *map);
void freeBlockMap(RequestContext *ctx, BlockMap *map);

// Whether the key is stored; its number in *value when it is.
bool findBlock(const BlockMap *map, uint64_t key, uint32_t *value);

// Stores a key that is not stored yet.
void addBlock(RequestContext *ctx, BlockMap *map, uint64_t key, uint32_t value);

// A stack of pending work (tuple bodies or block offsets), grown as needed,
// so that walks over tuple trees take no recursion whose depth the data
// decides.
struct WorkStack {
  uint64_t *items;
  long capacity;
  long depth;
};

void initWorkStack(RequestContext *ctx, WorkStack *stack);
void freeWorkStack(RequestContext *ctx, WorkStack *stack);
void pushWork(RequestContext *ctx, WorkStack *stack, uint64_t item);
inline bool popWork(WorkStack *stack, uint64_t *item) {
  if (stack->depth == 0) return false;
  *item = stack->items[--stack->depth];
  return true;
}
