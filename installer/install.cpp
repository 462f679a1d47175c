// The exports of libtnxodbc.so: registering the processor's system data
// source, and the password it is registered with.
#include <cstring>

#include "installer/attributes.h"
#include "installer/configure.h"
#include "installer/dsnname.h"
#include "installer/odbclists.h"
#include "installer/tnxodbc.h"

#define TNX_EXPORT extern "C" __attribute__((visibility("default")))

// The password setting; the build supplies its default.
static char password[kAttributeEntrySize] = TARNIX_DSN_PASSWORD;
static_assert(sizeof TARNIX_DSN_PASSWORD + 4 <= kAttributeEntrySize,
              "the default password does not fit in the PWD entry");

static constexpr const char *kUserName = "tarnix";

// The full list for adding and the DSN entry alone for removing. False when
// an entry does not fit; nothing has been changed then.
static bool buildAttributes(const char *name, const char *dbPath, AttributeList *add,
                            AttributeList *remove) {
  clearAttributes(add);
  clearAttributes(remove);
  return addAttribute(add, "DSN", name) && addAttribute(add, "DBQ", dbPath) &&
         addAttribute(add, "UID", kUserName) && addAttribute(add, "PWD", password) &&
         addAttribute(remove, "DSN", name);
}

TNX_EXPORT int32_t InstallTarnixDSN(uint32_t, const int32_t *version, const char *dbPath) {
  if (!version || !dbPath) return InstallFailed;
  char driver[kDriverNameSize];
  if (!findAccessDriver(driver)) return InstallNoDriver;
  char name[kMaxDataSourceName + 1];
  makeDataSourceName(*version, name, sizeof name);
  AttributeList add, remove;
  if (!buildAttributes(name, dbPath, &add, &remove)) return InstallFailed;
  ConfigureWay way = configureWayOf(driver);
  int32_t result = InstallAdded;
  if (dataSourceExists(name) && removeDataSource(way, driver, &remove)) result = InstallReplaced;
  if (!addSystemDataSource(way, driver, &add)) return InstallFailed;
  return result;
}

TNX_EXPORT int32_t SetTarnixDSNPassword(const char *newPassword) {
  AttributeList probe;
  clearAttributes(&probe);
  if (!newPassword || !addAttribute(&probe, "PWD", newPassword)) return InstallFailed;
  strcpy(password, newPassword);
  return InstallAdded;
}
