// The names every request knows before it reads a page, numbered when the program is built.
#pragma once

#include <cstddef>

#include "base/idents.h"

// Their identifiers are their places in this table; the identifier table
// answers them without entering anything, and names a page enters are
// numbered after them. Each group is a contiguous range whose first place
// is named below; the modules that own a group check their own tables
// against it when they are compiled. Spellings are unique after the case
// fold, and each is the spelling its identifier shows.
inline constexpr const char *kFixedNames[] = {
    "",
    // Format words of output tags.
    "html", "furl", "quoted", "dbhtml", "input", "plfn", "hstv",
    // Built-in functions, in the order of the registry's table.
    "ArAppend", "ArConcat", "array", "asc", "chr", "contains", "containscase", "copy", "clone",
    "crypt", "default", "decodeurl", "directory", "fname", "index", "indexcase", "integer",
    "isnull", "isbool", "isdecl", "isempty", "isinteger", "isstring", "istuple", "isreal", "left",
    "len", "random", "readodbcdrv", "readodbcdsn", "readini", "real", "resize", "right",
    "srandom", "subst", "substall", "substring", "tolower", "toupper", "trim", "trimleft",
    "trimright", "TuAppField", "TuAssign", "TuAssField", "TuFieldSort", "TuSlice", "TuDelField",
    "TuInsField", "TuMerge", "TuName", "TuProject", "writeini", "repeat", "sessioniOpen",
    "sessioniRead", "sessioniClose", "sessioniAbort", "sessioniCreate", "sessioniDelete",
    // Names of the parts of a query layout.
    "head", "top", "body", "rowbegin", "rowend", "column", "foot", "empty", "stamp", "update",
    "altquery", "database",
    // Variables the interpreter consults by number.
    "SrvMax", "SrvMaxNest", "tarnix", "ff", "gl", "se", "SrvDebugShow", "this", "SrvTrace",
    // Server variables, computed at every read; the last group.
    "SrvHost", "Srv_Remote_Host", "SrvIp", "Srv_Remote_Addr", "SrvUser", "Srv_Remote_User",
    "SrvUserAgent", "Srv_Http_User_Agent", "Srv_Http_Accept", "Srv_Server_Name",
    "Srv_Server_Port", "Srv_Server_Admin", "Srv_Server_Protocol", "Srv_Server_Software",
    "SrvLocalUrl", "SrvFileName", "SrvHostname", "SrvName", "SrvServer", "SrvOs", "SrvDbsys",
    "SrvTarnixVersion", "SrvDebug", "SrvDate", "SrvTime", "SrvTimeZone", "SrvDaylight",
    "SrvTZName", "SrvFname", "SrvField",
};

inline constexpr Identifier kFixedNameCount = sizeof kFixedNames / sizeof kFixedNames[0];

// The identifier of a fixed spelling, compared exactly, when the program is
// built: a spelling that is not in the table stops the build there (the
// failure branch is no constant expression).
void fixedNameMissing();
consteval Identifier fixedName(const char *spelling) {
  for (Identifier id = 0; id < kFixedNameCount; id++) {
    const char *a = kFixedNames[id], *b = spelling;
    while (*a && *a == *b) a++, b++;
    if (*a == *b) return id;
  }
  fixedNameMissing();
  return 0;
}

inline constexpr Identifier kFirstFormatName = fixedName("html");
inline constexpr Identifier kFirstBuiltinName = fixedName("ArAppend");
inline constexpr Identifier kBuiltinNameCount = fixedName("head") - kFirstBuiltinName;
inline constexpr Identifier kFirstServerName = fixedName("SrvHost");
inline constexpr Identifier kServerNameCount = kFixedNameCount - kFirstServerName;
