// The predefined server variables and readVariable.
#include "runtime/variables.h"

#include <cstdlib>
#include <cstring>

#include "base/context.h"
#include "base/io.h"
#include "base/page.h"
#include "interpreter/handover.h"
#include "platform/clock.h"
#include "runtime/cgienv.h"
#include "runtime/debugallowed.h"

namespace {

// The server variables, in the order of their fixed names.
enum ServerVar : unsigned char {
  // The position here is the distance from kFirstServerName, so a new name must take the same
  // place in both lists. Neighbours such as SvIp and SvRemoteAddr are two spellings of one value.
  SvHost, SvRemoteHost, SvIp, SvRemoteAddr, SvUser, SvRemoteUser, SvUserAgent,
  SvHttpUserAgent, SvHttpAccept, SvServerName, SvServerPort, SvServerAdmin,
  SvServerProtocol, SvServerSoftware, SvLocalUrl, SvFileName, SvHostname, SvName,
  SvServer, SvOs, SvDbsys, SvTarnixVersion, SvDebug, SvDate, SvTime, SvTimeZone,
  SvDaylight, SvTZName, SvFname, SvField, SvCount,
};
static_assert(SvCount == kServerNameCount, "a case for every server variable");
// Samples the first, a late and the last name; two names swapped between these points would still
// compile.
static_assert(fixedName("SrvHost") == kFirstServerName + SvHost &&
                  fixedName("SrvTZName") == kFirstServerName + SvTZName &&
                  fixedName("SrvField") == kFirstServerName + SvField,
              "server variables in the order of their fixed names");

// Null text becomes the Null value, while empty text becomes a String of length 0.
Value stringOrNull(RequestContext *ctx, const char *text) {
  if (!text) return kNullValue;
  return makeString(ctx, text, static_cast<int32_t>(strlen(text)));
}

// Builds a tuple with the standard zone name in field "0" and the daylight name in field "1".
Value tzNames(RequestContext *ctx) {
  Value t;
  makeTuple(ctx, &t, 2);
  Identifier zero = internName(ctx, "0"), one = internName(ctx, "1");
  Value *standard = appendField(ctx, t, zero);
  *standard = stringOrNull(ctx, timeZoneName(0));
  // The String now belongs to the tuple, so it must not be marked TEMPORARY itself; only the tuple
  // carries that mark to the caller.
  standard->flags = 0;
  Value *daylight = appendField(ctx, t, one);
  *daylight = stringOrNull(ctx, timeZoneName(1));
  daylight->flags = 0;
  t.flags = TEMPORARY;
  return t;
}

// Turns an identifier into its ServerVar number, or SvCount when it is no server variable. For
// example, kFirstServerName + 2 gives SvIp.
unsigned indexOf(Identifier name) {
  Identifier place = name - kFirstServerName;  // wraps around below the range
  return place < kServerNameCount ? place : static_cast<unsigned>(SvCount);
}

}  // namespace

bool isServerVariable(RequestContext *, Identifier name) { return indexOf(name) != SvCount; }

Value serverVariable(RequestContext *ctx, Identifier name) {
  unsigned which = indexOf(name);
  switch (which) {
    case SvHost: case SvRemoteHost: return stringOrNull(ctx, requestVariable(ctx, "REMOTE_HOST"));
    case SvIp: case SvRemoteAddr: return stringOrNull(ctx, remoteAddress(ctx));
    case SvUser: case SvRemoteUser: return stringOrNull(ctx, remoteUser(ctx));
    case SvUserAgent: case SvHttpUserAgent: return stringOrNull(ctx, requestVariable(ctx, "HTTP_USER_AGENT"));
    case SvHttpAccept: return stringOrNull(ctx, requestVariable(ctx, "HTTP_ACCEPT"));
    case SvServerName: return stringOrNull(ctx, requestVariable(ctx, "SERVER_NAME"));
    case SvServerPort: return stringOrNull(ctx, requestVariable(ctx, "SERVER_PORT"));
    case SvServerAdmin: return stringOrNull(ctx, requestVariable(ctx, "SERVER_ADMIN"));
    case SvServerProtocol: return stringOrNull(ctx, requestVariable(ctx, "SERVER_PROTOCOL"));
    case SvServerSoftware: return stringOrNull(ctx, requestVariable(ctx, "SERVER_SOFTWARE"));
    case SvLocalUrl: return stringOrNull(ctx, scriptName(ctx));
    // Reads the page state, so this works only between beginPage and closePage.
    case SvFileName: return stringOrNull(ctx, ctx->page->fileName);
    case SvHostname: {
      char host[256];
      // A failed lookup gives an empty String, not Null as a missing request variable does.
      if (!hostName(ctx, host, sizeof host)) host[0] = '\0';
      return stringOrNull(ctx, host);
    }
    case SvName: return kNullValue;
    case SvServer: return stringOrNull(ctx, "CGI");
    case SvOs: return stringOrNull(ctx, "WIN95");
    case SvDbsys: return stringOrNull(ctx, "ODBC");
    case SvTarnixVersion: return makeReal(1.23);
    case SvDebug: return makeBoolean(isDebugAllowed(ctx));
    case SvDate: {
      LocalTime t = localNow();
      // Decimal digits in the order YYYYMMDD: 7 March 2024 gives 20240307, so dates compare as
      // numbers.
      return makeInteger(t.year * 10000 + t.month * 100 + t.day);
    }
    case SvTime: {
      LocalTime t = localNow();
      // Digits in the order HHMMSSmmm: 14:05:09.250 gives 140509250. The largest normal time,
      // 235959999, fits in 32 bits.
      return makeInteger(t.hour * 10000000 + t.minute * 100000 + t.second * 1000 + t.millisecond);
    }
    case SvTimeZone: return makeInteger(static_cast<int32_t>(timeZoneOffset()));
    case SvDaylight: return makeInteger(localNow().isDst);
    case SvTZName: return tzNames(ctx);
    case SvFname: return currentColumnName(ctx);
    case SvField: return currentColumnValue(ctx);
  }
  // Reached for a name outside the server range, whose index is SvCount.
  return kNullValue;
}

// The fixed names are tried before the scope, so a field called like a server variable or like ff,
// gl or se is never reached through here.
Value readVariable(RequestContext *ctx, Value scope, Identifier name) {
  if (indexOf(name) != SvCount) return serverVariable(ctx, name);
  if (name == predefined.ff) return ctx->values->ff;
  if (name == predefined.gl) return ctx->values->gl;
  if (name == predefined.se) return ctx->values->se;
  Value *v = lookupField(scope, name);
  // Returns a copy of the Value record; a String or Tuple in it still points at the data the field
  // holds.
  return v ? *v : kErrorValue;
}
