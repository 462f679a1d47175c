/*
 * Hands the command line to runTarnix and returns its result.
 */
#include "runtime/entry.h"

int main(int argc, char **argv) { return runTarnix(argc, argv); }
