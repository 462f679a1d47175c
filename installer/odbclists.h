// What the ODBC driver manager lists: the installed drivers and the data
// sources.
#pragma once

#include <cstddef>

// Room for a driver's name as the driver list gives it, with its NUL.
constexpr size_t kDriverNameSize = 51;

// Finds the first installed driver with an attribute that names both
// FILEEXTNS and *.MDB (in any letter case) and writes its name. False when
// there is none.
bool findAccessDriver(char name[kDriverNameSize]);

// True when a user or system data source is called name, in any letter case.
bool dataSourceExists(const char *name);
