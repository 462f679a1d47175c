// The handlers of the built-in functions, as the registry's tables name them.
// Each follows the handler contract: it evaluates its own arguments, checks
// them in its fixed order and fills the result slot.
#pragma once

#include "builtins/registry.h"

#define TNX_HANDLER(fn) Value *fn(Value *result, RequestContext *ctx, int32_t count, Node **args)

// Strings.
TNX_HANDLER(builtinRepeat);
TNX_HANDLER(builtinAsc);
TNX_HANDLER(builtinChr);
TNX_HANDLER(builtinContains);
TNX_HANDLER(builtinContainsCase);
TNX_HANDLER(builtinCrypt);
TNX_HANDLER(builtinDecodeUrl);
TNX_HANDLER(builtinIndex);
TNX_HANDLER(builtinIndexCase);
TNX_HANDLER(builtinLeft);
TNX_HANDLER(builtinRight);
TNX_HANDLER(builtinLen);
TNX_HANDLER(builtinSubst);
TNX_HANDLER(builtinSubstAll);
TNX_HANDLER(builtinSubstring);
TNX_HANDLER(builtinToLower);
TNX_HANDLER(builtinToUpper);
TNX_HANDLER(builtinTrim);
TNX_HANDLER(builtinTrimLeft);
TNX_HANDLER(builtinTrimRight);

// Type tests and conversions.
TNX_HANDLER(builtinIsBool);
TNX_HANDLER(builtinIsInteger);
TNX_HANDLER(builtinIsReal);
TNX_HANDLER(builtinIsString);
TNX_HANDLER(builtinIsTuple);
TNX_HANDLER(builtinIsDecl);
TNX_HANDLER(builtinIsNull);
TNX_HANDLER(builtinIsEmpty);
TNX_HANDLER(builtinFname);
TNX_HANDLER(builtinDefault);
TNX_HANDLER(builtinCopy);  // copy and clone
TNX_HANDLER(builtinInteger);
TNX_HANDLER(builtinReal);
TNX_HANDLER(builtinRandom);
TNX_HANDLER(builtinSrandom);

// Tuples and arrays.
TNX_HANDLER(builtinArray);
TNX_HANDLER(builtinResize);
TNX_HANDLER(builtinArAppend);
TNX_HANDLER(builtinArConcat);
TNX_HANDLER(builtinTuFieldSort);
TNX_HANDLER(builtinTuDelField);
TNX_HANDLER(builtinTuName);
TNX_HANDLER(builtinTuAppField);
TNX_HANDLER(builtinTuInsField);
TNX_HANDLER(builtinTuAssField);
TNX_HANDLER(builtinTuProject);
TNX_HANDLER(builtinTuMerge);
TNX_HANDLER(builtinTuAssign);
TNX_HANDLER(builtinTuSlice);

// Files, settings and the ODBC lists.
TNX_HANDLER(builtinDirectory);
TNX_HANDLER(builtinReadIni);
TNX_HANDLER(builtinWriteIni);
TNX_HANDLER(builtinReadOdbcDrv);
TNX_HANDLER(builtinReadOdbcDsn);

#undef TNX_HANDLER
