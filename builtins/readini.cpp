// readini: the settings file of another directory as a tuple.
#include <cstring>

#include "base/idents.h"
#include "base/io.h"
#include "base/memory.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "builtins/securemode.h"
#include "interpreter/eval.h"
#include "runtime/config.h"

namespace {

enum FieldKind { FText, FSwitch, FNumber, FLevel };

struct SettingsField {
  const char *name;
  ConfigSlot slot;
  FieldKind kind;
};

// The fields of the settings tuple in their order; the reserved position is
// not among them.
constexpr SettingsField kFields[] = {
    {"config_file", CfgFileName, FText},
    {"user", CfgUser, FText},
    {"passwd", CfgPasswd, FText},
    {"name", CfgDbName, FText},
    {"datasource", CfgDataSource, FText},
    {"allowWrite", CfgDbWrite, FSwitch},
    {"optimizeConnect", CfgOptConn, FSwitch},
    {"includePath", CfgInclude, FText},
    {"allowAccess", CfgAccess, FSwitch},
    {"allowOverride", CfgOverride, FSwitch},
    {"linksAllowed", CfgSymlink, FSwitch},
    {"memlimit", CfgMemLimit, FNumber},
    {"timelimit", CfgTimeLimit, FNumber},
    {"sessionDir", CfgSessionDir, FText},
    {"sessionIpCheck", CfgSessionIpCheck, FSwitch},
    {"debugIp", CfgDebugIp, FText},
    {"debugUser", CfgDebugUser, FText},
    {"debugDir", CfgDebugDir, FText},
    {"admin", CfgAdmin, FText},
    {"secure", CfgSecure, FSwitch},
    {"errorlog", CfgErrorLog, FText},
    {"mailservice", CfgMailService, FText},
    {"mailprofile", CfgMailProfile, FText},
    {"mailpassword", CfgMailPassword, FText},
    {"germanchar", CfgGermanChar, FSwitch},
    {"shelltemp", CfgShellTemp, FText},
    {"autocommit", CfgAutoCommit, FSwitch},
    {"isolation", CfgIsolation, FLevel},
    {"message", CfgMessage, FSwitch},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

Value textValue(RequestContext *ctx, const char *text) {
  if (!text) return kNullValue;
  Value v = makeString(ctx, text, static_cast<int32_t>(strlen(text)));
  v.flags = 0;
  return v;
}

// A switch keeps its stored number, so "not given" (2) stays 2 and tests true.
Value switchValue(int number) {
  Value v = kTrueValue;
  v.integer = number;
  return v;
}

Value fieldValue(RequestContext *ctx, const Configuration *cfg, const SettingsField &f) {
  const ConfigValue &slot = cfg->slot[f.slot];
  switch (f.kind) {
    case FText: return textValue(ctx, slot.text);
    case FSwitch: return switchValue(slot.number);
    case FNumber: return makeInteger(slot.number);
    case FLevel: {
      const char *name = isolationLevelName(slot.number);
      return textValue(ctx, name ? name : "");
    }
  }
  return kNullValue;
}

}  // namespace

// readini(path): reads tarnix.ini of the path's directory with the settings
// reader, every effect included (a memlimit sets the budget; an error ends
// the run with the reader's page), and answers its settings as a tuple.
Value *builtinReadIni(Value *result, RequestContext *ctx, int32_t, Node **args) {
  refuseInSecureMode(ctx);
  Value path = eval(ctx, args[0]);
  if (path.type != TString) builtinError(ctx, "Argument of readini must be a string");
  char *name = copyChars(ctx, textOf(path), static_cast<size_t>(path.str.length));
  dropArgument(ctx, &path);
  // The reader's error pages must reach the visitor even inside a tag body
  // that is being rendered into text.
  TextBuffer *outer = currentTextBuffer(ctx);
  restoreOutput(ctx);
  Configuration *cfg = readConfiguration(ctx, name, nullptr);
  giveOutputBack(ctx, outer);
  freeMemory(ctx, name);
  Value r{};
  makeTuple(ctx, &r, kFieldCount);
  for (const SettingsField &f : kFields)
    *appendField(ctx, r, internName(ctx, f.name)) = fieldValue(ctx, cfg, f);
  releaseConfiguration(ctx, cfg);
  r.flags = TEMPORARY;
  return giveResult(result, r);
}
