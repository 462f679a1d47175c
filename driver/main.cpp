// The program's main: hands the command line to runTarnix.
#include "driver/entry.h"

int main(int argc, char **argv) { return runTarnix(argc, argv); }
