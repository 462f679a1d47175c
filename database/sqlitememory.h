// The allocator SQLite is given in a process that runs one page: blocks of a
// few sizes carved from large chunks and kept on free lists, never handed
// back before the process ends.
#pragma once

// SQLite's table of memory functions (struct sqlite3_mem_methods), laid out
// as the library's interface fixes it.
struct SqliteMemoryMethods {
  void *(*allocate)(int size);                 // xMalloc
  void (*release)(void *block);                // xFree
  void *(*resize)(void *block, int size);      // xRealloc
  int (*sizeOf)(void *block);                  // xSize
  int (*roundUp)(int size);                    // xRoundup
  int (*initialize)(void *appData);            // xInit
  void (*shutdown)(void *appData);             // xShutdown
  void *appData;                               // pAppData
};

// The functions of the one-page allocator, for SQLITE_CONFIG_MALLOC.
const SqliteMemoryMethods *onePageSqliteMemory();
