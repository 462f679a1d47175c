#include "debugger/dump.h"

// The dump needs the interpreter's frames and the tuple view; until those
// exist there is nothing to show, and the error pages end without it.
void writeDebugDump(RequestContext *, Position) {}
