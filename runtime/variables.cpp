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

PredefinedNames predefined;

namespace {

// The server variables, in registration order. Each has its own way of
// being computed (see serverVariable).
enum ServerVar : unsigned char {
  SvHost, SvRemoteHost, SvIp, SvRemoteAddr, SvUser, SvRemoteUser, SvUserAgent,
  SvHttpUserAgent, SvHttpAccept, SvServerName, SvServerPort, SvServerAdmin,
  SvServerProtocol, SvServerSoftware, SvLocalUrl, SvFileName, SvHostname, SvName,
  SvServer, SvOs, SvDbsys, SvTarnixVersion, SvDebug, SvDate, SvTime, SvTimeZone,
  SvDaylight, SvTZName, SvFname, SvField, SvCount,
};

const char *const kServerNames[SvCount] = {
    "SrvHost", "Srv_Remote_Host", "SrvIp", "Srv_Remote_Addr", "SrvUser", "Srv_Remote_User",
    "SrvUserAgent", "Srv_Http_User_Agent", "Srv_Http_Accept", "Srv_Server_Name",
    "Srv_Server_Port", "Srv_Server_Admin", "Srv_Server_Protocol", "Srv_Server_Software",
    "SrvLocalUrl", "SrvFileName", "SrvHostname", "SrvName", "SrvServer", "SrvOs", "SrvDbsys",
    "SrvTarnixVersion", "SrvDebug", "SrvDate", "SrvTime", "SrvTimeZone", "SrvDaylight",
    "SrvTZName", "SrvFname", "SrvField",
};

// The names that are not server variables, in registration order.
const char *const kOtherNames[] = {
    "head", "top", "body", "rowbegin", "rowend", "column", "foot", "empty", "stamp", "update",
    "altquery", "database",
};

// Identifier of each server variable, and the reverse map over the range
// serverFirst..serverLast (SvCount where the identifier is something else).
Identifier serverIds[SvCount];
unsigned char serverIndex[256];

Value stringOrNull(RequestContext *ctx, const char *text) {
  if (!text) return kNullValue;
  return makeString(ctx, text, static_cast<int32_t>(strlen(text)));
}

Value tzNames(RequestContext *ctx) {
  Value t;
  makeTuple(ctx, &t, 2);
  Identifier zero = internName(ctx, "0"), one = internName(ctx, "1");
  Value *standard = appendField(ctx, t, zero);
  *standard = stringOrNull(ctx, timeZoneName(0));
  standard->flags = 0;
  Value *daylight = appendField(ctx, t, one);
  *daylight = stringOrNull(ctx, timeZoneName(1));
  daylight->flags = 0;
  t.flags = TEMPORARY;
  return t;
}

// Set when the names did not get neighbouring numbers (some were entered
// before): the reverse map does not cover them and a search is made instead.
bool scattered;

unsigned indexOf(Identifier name) {
  if (name < predefined.serverFirst || name > predefined.serverLast) return SvCount;
  if (!scattered) return serverIndex[name - predefined.serverFirst];
  for (unsigned i = 0; i < SvCount; i++)
    if (serverIds[i] == name) return i;
  return SvCount;
}

}  // namespace

void definePredefinedNames(RequestContext *ctx) {
  for (const char *n : kOtherNames) internName(ctx, n);
  predefined.srvMax = internName(ctx, "SrvMax");
  predefined.srvMaxNest = internName(ctx, "SrvMaxNest");
  predefined.tarnix = internName(ctx, "tarnix");
  predefined.ff = internName(ctx, "ff");
  predefined.gl = internName(ctx, "gl");
  predefined.se = internName(ctx, "se");
  predefined.srvDebugShow = internName(ctx, "SrvDebugShow");
  predefined.self = internName(ctx, "this");
  predefined.srvTrace = internName(ctx, "SrvTrace");
  Identifier lo = ~0u, hi = 0;
  for (unsigned i = 0; i < SvCount; i++) {
    serverIds[i] = internName(ctx, kServerNames[i]);
    if (serverIds[i] < lo) lo = serverIds[i];
    if (serverIds[i] > hi) hi = serverIds[i];
  }
  predefined.serverFirst = lo;
  predefined.serverLast = hi;
  // Normally the names are new here and lie close together.
  scattered = hi - lo >= sizeof serverIndex;
  memset(serverIndex, SvCount, sizeof serverIndex);
  if (!scattered)
    for (unsigned i = 0; i < SvCount; i++)
      serverIndex[serverIds[i] - lo] = static_cast<unsigned char>(i);
}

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
    case SvFileName: return stringOrNull(ctx, ctx->page->fileName);
    case SvHostname: {
      char host[256];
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
      return makeInteger(t.year * 10000 + t.month * 100 + t.day);
    }
    case SvTime: {
      LocalTime t = localNow();
      return makeInteger(t.hour * 10000000 + t.minute * 100000 + t.second * 1000 + t.millisecond);
    }
    case SvTimeZone: return makeInteger(static_cast<int32_t>(timeZoneOffset()));
    case SvDaylight: return makeInteger(localNow().isDst);
    case SvTZName: return tzNames(ctx);
    case SvFname: return currentColumnName(ctx);
    case SvField: return currentColumnValue(ctx);
  }
  return kNullValue;
}

Value readVariable(RequestContext *ctx, Value scope, Identifier name) {
  if (indexOf(name) != SvCount) return serverVariable(ctx, name);
  if (name == predefined.ff) return ctx->values->ff;
  if (name == predefined.gl) return ctx->values->gl;
  if (name == predefined.se) return ctx->values->se;
  Value *v = lookupField(scope, name);
  return v ? *v : kErrorValue;
}
