// Running a function on a stack of its own without starting a thread.
#pragma once

#include <cstddef>

// Runs body(closure) on the calling thread, switched to a stack of stackSize
// bytes of its own (pages are taken only as they are touched, below a guard
// page), and returns when it has finished. Returns 0, or the error number
// when the stack could not be made (body has not run then). The stack is
// kept for the next run of the same size; what a run left on it stays
// there, and the pages it touched more than 1 MB deep are given back.
int runOnOwnStack(void (*body)(void *closure), void *closure, size_t stackSize);
