// Whether a driver's setup library can carry out data source requests.
#pragma once

// True when the driver's entry names a setup library (Setup64, else Setup,
// as the driver manager looks them up) that loads and exports ConfigDSN or
// ConfigDSNW. The library is loaded to look, never called.
bool hasUsableSetupLibrary(const char *driver);
