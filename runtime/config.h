// Reading tarnix.ini into the settings record, and the names of its settings.
#pragma once

#include "base/settings.h"

struct RequestContext;

// The head of the plain error pages of the start of a run: the settings
// file's, the page search's and the access check's.
extern const char kErrorTitle[];

// Reads tarnix.ini from the page's directory or the program's directory. The
// page argument, when given, has its slashes turned into backslashes in place.
// Ends the run with the matching error page on every error.
// readini runs it on another path in the place of the program's, without a
// page argument, with every effect (the memory budget, the error pages).
Configuration *readConfiguration(RequestContext *ctx, const char *programPath, char *pageArgument);

// Frees a record that readConfiguration returned and the texts it holds.
void releaseConfiguration(RequestContext *ctx, Configuration *cfg);

// The slot that a parameter name (any accepted spelling, any letter case)
// fills, or 0 when the reader does not know the name.
int configSlotOfName(const char *name);
// Whether the slot's value "-" is read as the empty text (the "don't care"
// rule of the text parameters).
bool configTakesDontCare(int slot);

// The name of an isolation level 0-5, or null for any other number.
const char *isolationLevelName(int level);
// The level of an isolation name (letter case ignored), or -1.
int isolationLevelOf(const char *name);
