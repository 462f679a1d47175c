// The block map and the work stack of session saves and loads.
#include "sessions/blockmap.h"

#include <cassert>

#include "base/dynarray.h"
#include "base/memory.h"

// Keeps the block map as an open-addressing hash table and the work stack as a growing array.
// Lookups and inserts start at slotOf's slot and step forward, wrapping at the end, until they
// meet the key or an empty slot. Nothing removes single keys, so these chains never break. Each
// structure needs its init call before use and its free call afterwards.
static constexpr uint32_t kFirstSlots = 64;

static uint32_t slotOf(uint64_t key, uint32_t mask) {
  // Fibonacci hashing: tuple addresses and block offsets differ mostly in
  // their middle bits, which the multiplication spreads over the top.
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Needs a power of two, since the mask picks the slot. Keys must start zeroed, as 0 marks an empty
// slot; values are read only beside a matching key.
static void allocSlots(RequestContext *ctx, BlockMap *map, uint32_t slots) {
  map->keys = static_cast<uint64_t *>(allocZeroed(ctx, slots * sizeof(uint64_t)));
  map->values = allocArray<uint32_t>(ctx, slots);
  map->mask = slots - 1;
  map->used = 0;
}

void initBlockMap(RequestContext *ctx, BlockMap *map) { allocSlots(ctx, map, kFirstSlots); }

void freeBlockMap(RequestContext *ctx, BlockMap *map) {
  freeMemory(ctx, map->keys);
  freeMemory(ctx, map->values);
  map->keys = nullptr;
  map->values = nullptr;
}

bool findBlock(const BlockMap *map, uint64_t key, uint32_t *value) {
  for (uint32_t i = slotOf(key, map->mask);; i = (i + 1) & map->mask) {
    uint64_t k = map->keys[i];
    if (k == 0) return false;
    if (k == key + 1) {
      *value = map->values[i];
      return true;
    }
  }
}

// Neither grows the table nor looks for a duplicate; addBlock sees to the room and its caller to
// the uniqueness.
static void putSlot(BlockMap *map, uint64_t key, uint32_t value) {
  uint32_t i = slotOf(key, map->mask);
  while (map->keys[i]) i = (i + 1) & map->mask;
  map->keys[i] = key + 1;
  map->values[i] = value;
  map->used++;
}

void addBlock(RequestContext *ctx, BlockMap *map, uint64_t key, uint32_t value) {
  // The largest key would be stored as 0 and look like an empty slot.
  assert(key + 1 != 0);
  // At most half full, so that every probe ends soon at an empty slot.
  if (2 * (map->used + 1) > map->mask + 1) {
    // With 64 slots, the 33rd key triggers this (66 > 64) and the table doubles to 128. The copy
    // keeps the old arrays reachable while allocSlots replaces them in the map.
    BlockMap old = *map;
    allocSlots(ctx, map, 2 * (old.mask + 1));
    // Keys are placed anew because the wider mask changes their slots.
    for (uint32_t i = 0; i <= old.mask; i++)
      if (old.keys[i]) putSlot(map, old.keys[i] - 1, old.values[i]);
    freeBlockMap(ctx, &old);
  }
  putSlot(map, key, value);
}

void initWorkStack(RequestContext *ctx, WorkStack *stack) {
  void *storage = nullptr;
  stack->capacity = 64;
  makeArray(ctx, &storage, &stack->capacity, sizeof(uint64_t));
  stack->items = static_cast<uint64_t *>(storage);
  stack->depth = 0;
}

void freeWorkStack(RequestContext *ctx, WorkStack *stack) {
  void *storage = stack->items;
  releaseArray(ctx, &storage, &stack->capacity, sizeof(uint64_t));
  stack->items = nullptr;
}

void pushWork(RequestContext *ctx, WorkStack *stack, uint64_t item) {
  if (stack->depth == stack->capacity) {
    void *storage = stack->items;
    extendArray(ctx, &storage, &stack->capacity, sizeof(uint64_t));
    // Growing may move the array, so the pointer is stored back.
    stack->items = static_cast<uint64_t *>(storage);
  }
  stack->items[stack->depth++] = item;
}
