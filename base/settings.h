// The settings record of a run, as read from tarnix.ini: its slots and their accessors.
#pragma once

// Slot numbers: the parameter positions of the settings file. Slot 0 holds the
// full name of the file that was read.
enum ConfigSlot {
  CfgFileName = 0,
  CfgUser = 1,
  CfgPasswd = 2,
  CfgDbName = 3,
  CfgDataSource = 4,
  CfgDbWrite = 5,
  CfgOptConn = 6,
  CfgInclude = 7,
  CfgAccess = 8,
  CfgOverride = 9,
  CfgSymlink = 10,
  CfgReserved = 11,
  CfgMemLimit = 12,
  CfgTimeLimit = 13,
  CfgSessionDir = 14,
  CfgSessionIpCheck = 15,
  CfgDebugIp = 16,
  CfgDebugUser = 17,
  CfgDebugDir = 18,
  CfgAdmin = 19,
  CfgSecure = 20,
  CfgErrorLog = 21,
  CfgMailService = 22,
  CfgMailProfile = 23,
  CfgMailPassword = 24,
  CfgGermanChar = 25,
  CfgShellTemp = 26,
  CfgAutoCommit = 27,
  CfgIsolation = 28,
  CfgMessage = 29,
  CfgSlotCount = 30,
};

// Switch values; SwitchUnset (the default of sessionipcheck and message) reads
// as true everywhere.
enum { SwitchFalse = 0, SwitchTrue = 1, SwitchUnset = 2 };

union ConfigValue {
  char *text;  // text slots: a charged copy, or null
  int number;  // switches (0, 1, 2), numbers, the isolation level (0-5)
};

struct Configuration {
  ConfigValue slot[CfgSlotCount];  // by position, see ConfigSlot
};

inline const char *configText(const Configuration *c, ConfigSlot s) {
  return c ? c->slot[s].text : nullptr;
}
inline int configNumber(const Configuration *c, ConfigSlot s) { return c ? c->slot[s].number : 0; }
// A switch is on when it is 1 or 2 (not given, for the switches defaulting on).
inline bool configSwitch(const Configuration *c, ConfigSlot s) {
  return c && c->slot[s].number != SwitchFalse;
}
