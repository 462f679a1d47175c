// The SQLite library of the embedded default data source, told how this
// process uses it.
#pragma once

// Before the first connection of the process: when the system has SQLite's
// shared library, loads it and sets it to run without its locks and without
// its memory statistics, and to read database files through a memory map;
// in a process that runs one page, it also gives it the one-page allocator.
// Does nothing after the first call, and nothing without the library (its
// driver, if any, then has a copy of its own).
void prepareSqlite();

// Called by a process that will run many pages, before its first
// connection: SQLite then keeps its own allocator, which gives freed memory
// back to the C library.
void expectManyPages();
