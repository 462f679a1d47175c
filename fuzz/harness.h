// What every fuzz target shares: one request per input, run as the program
// runs a page, with fatal ends caught and the request's memory and files
// released afterwards so that the next input starts clean.
#pragma once

#include <cstddef>
#include <cstdint>

struct RequestContext;

// Makes a private working directory, removed at exit. Called once, from
// the target's LLVMFuzzerInitialize.
void setUpHarness();

// Runs body(ctx, arg) as one request in the working directory (the fuzzer's
// own is entered again afterwards): a fresh context with the predefined
// names and an empty form, output to the null device, on the large stack of
// the page run. A fatal end of the request returns here instead of ending
// the process. Afterwards the context is destroyed and the request memory it
// kept is released. A request that leaves a file open, or requests that
// together keep more heap than a few first uses of the C library do, abort
// the run (a finding).
void runRequest(void (*body)(RequestContext *ctx, void *arg), void *arg);

// Bytes of heap that every request may keep because a library outside the
// program keeps them on each use (the target measures them on the library
// alone). They are taken off each request's share of the kept heap that
// runRequest sums, so that what the program itself keeps still counts.
void allowKeptPerRequest(long long bytes);

// Writes the bytes to the named file in the working directory. Ends the
// process when it cannot.
void writeWorkFile(const char *name, const uint8_t *data, size_t size);

// The full name of a file in the working directory (in a static buffer).
const char *workPath(const char *name);
