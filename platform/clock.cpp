// Local and UTC time on Linux: clock_gettime, localtime_r, the time zone.
#include "platform/clock.h"

#include <time.h>

// Breaks a moment down with the reentrant C library calls and turns the result into a LocalTime
// through one shared conversion. The local and time zone functions call tzset first, because
// localtime_r is not required to load the zone settings itself.
static LocalTime fromTm(const struct tm &tm, long nanos) {
  LocalTime t;
  // struct tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(nanos / 1000000);
  t.weekday = tm.tm_wday;
  t.isDst = tm.tm_isdst;
  return t;
}

LocalTime localNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  tzset();
  localtime_r(&ts.tv_sec, &tm);
  return fromTm(tm, ts.tv_nsec);
}

LocalTime utcNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  return fromTm(tm, ts.tv_nsec);
}

long timeZoneOffset() {
  tzset();
  return timezone;
}

const char *timeZoneName(int daylight) {
  tzset();
  const char *n = tzname[daylight ? 1 : 0];
  return n && *n ? n : nullptr;
}

int64_t unixTime() { return static_cast<int64_t>(time(nullptr)); }

LocalTime utcTimeOf(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  gmtime_r(&t, &tm);
  return fromTm(tm, 0);
}
