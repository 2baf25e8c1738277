// Time: a wait of some milliseconds, the time of day as DOS programs read
// it, and the date.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/text.h"

namespace textrt {

// Waits the milliseconds (0 returns at once), with the screen brought up to
// date first. A break ends the run during the wait; the pause stops it, and
// the time paused does not count. Raises Code::illegal_function_call (5)
// for a negative time.
void wait_milliseconds(std::int32_t milliseconds, Place where = Place::current());

// The local time of day in seconds since midnight, 0 to 86399.99..., with
// its fraction: always below 86400, also in the day's last milliseconds.
float seconds_since_midnight();

// The PC clock's ticks since midnight, local time: 1193180 / 65536 (about
// 18.2) a second, 0 to 1573039.
inline constexpr std::int32_t ticks_per_day = 1573040;
std::int32_t ticks_since_midnight();

// The local date: the year, the month 1 to 12, the day 1 to 31 and the day
// of the week, 0 for Sunday to 6 for Saturday, as DOS numbered them.
struct Date {
  Int16 year = 1980;
  Int16 month = 1;
  Int16 day = 1;
  Int16 weekday = 2;
};
// The local time of day: the hour 0 to 23, the minute and the second 0 to
// 59, and the hundredths of the second 0 to 99.
struct TimeOfDay {
  Int16 hour = 0;
  Int16 minute = 0;
  Int16 second = 0;
  Int16 hundredths = 0;
};
// Both from one reading of the clock: a date and a time read by two calls
// just around midnight may belong to two days.
struct DateAndTime {
  Date date;
  TimeOfDay time;
};
Date today();
TimeOfDay time_of_day();
DateAndTime date_and_time();
// The date as "MM-DD-YYYY" and the time of day as "HH:MM:SS", as DOS
// programs printed them ("07-03-1994", "14:25:07").
Text date_text();
Text time_text();

}  // namespace textrt
