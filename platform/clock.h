// Local time with milliseconds and the time zone.
#pragma once

#include <cstdint>

struct LocalTime {
  int year;         // full year, e.g. 2026
  int month;        // 1-12
  int day;          // 1-31
  int hour;         // 0-23
  int minute;       // 0-59
  int second;       // 0-60
  int millisecond;  // 0-999
  int weekday;      // 0 Sunday - 6 Saturday
  int isDst;        // positive during daylight saving, 0 otherwise, negative unknown
};

LocalTime localNow();
// The same fields in UTC.
LocalTime utcNow();
// Seconds west of Greenwich of the standard time zone.
long timeZoneOffset();
// Names of the standard and daylight-saving zones (null when unknown).
const char *timeZoneName(int daylight);
// Seconds since 1970 in UTC.
int64_t unixTime();
// The calendar fields in UTC of a time in seconds since 1970 (weekday and
// milliseconds too; isDst 0).
LocalTime utcTimeOf(int64_t seconds);
