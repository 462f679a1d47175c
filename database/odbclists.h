// The driver manager's lists of installed drivers and of data sources.
#pragma once

// Called with each entry's text in the order the driver manager reports
// them.
using OdbcListVisitor = void (*)(void *closure, const char *text);

// Visits the description of every installed driver, cut to 50 bytes. A
// failing driver manager lists nothing.
void odbcListDrivers(OdbcListVisitor visit, void *closure);

// Visits the name of every data source the driver manager knows, user and
// system alike, cut to 32 bytes. A failing driver manager lists nothing.
void odbcListDataSources(OdbcListVisitor visit, void *closure);
