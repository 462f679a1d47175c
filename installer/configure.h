// Adding and removing data sources through the installer library.
#pragma once

#include "installer/attributes.h"

// How requests for a driver are carried out: by its setup library, or by
// the installer library's profile calls when the driver has no setup
// library that could take them.
enum class ConfigureWay { SetupLibrary, ProfileCalls };

// The way for the driver (its setup library is looked at, not called).
ConfigureWay configureWayOf(const char *driver);

// Adds the system data source that attributes describe (its first entry is
// DSN=name) for the driver. False when adding failed; the profile calls
// leave nothing half written.
bool addSystemDataSource(ConfigureWay way, const char *driver, const AttributeList *attributes);

// Removes the data source named by the DSN entry of attributes. False when
// it failed; by the profile calls also when the name is still registered.
bool removeDataSource(ConfigureWay way, const char *driver, const AttributeList *attributes);
