// Waits of some milliseconds, the time of day and the date.
#include "textrt/clock.h"

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "textrt/internal/clock.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/screen.h"
#include "textrt/run.h"

namespace textrt {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the break and the pause.
constexpr auto wait_slice = std::chrono::milliseconds(10);

constexpr std::int64_t microseconds_per_day = std::int64_t{86400} * 1000000;

timeval clock_now() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return now;
}

std::tm local_parts(const timeval& instant) {
  std::tm parts{};
  const std::time_t seconds = instant.tv_sec;
  ::localtime_r(&seconds, &parts);
  return parts;
}

// Local time since midnight, in microseconds. A leap second counts as the
// day's last second, so that the count stays inside the day.
std::int64_t microseconds_since_midnight() {
  const timeval now = clock_now();
  const std::tm parts = local_parts(now);
  const std::int64_t whole = parts.tm_hour * 3600 + parts.tm_min * 60 + (parts.tm_sec > 59 ? 59 : parts.tm_sec);
  return whole * 1000000 + now.tv_usec;
}

Text numbers_joined(int a, int b, int c, char separator, int c_width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%0*d", a, separator, b, separator, c_width, c);
  return Text(buffer);
}

}  // namespace

void wait_milliseconds(std::int32_t milliseconds, Place where) {
  detail::CallPlace place(where);
  if (milliseconds < 0) detail::fail(Code::illegal_function_call);
  detail::flush_all();
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    // A pause stands inside statement_check: its time moves the deadline.
    const Clock::time_point before = Clock::now();
    statement_check();
    const Clock::time_point after = Clock::now();
    if (after - before > wait_slice) deadline += after - before;
    if (after >= deadline) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(wait_slice, deadline - after));
  }
}

float seconds_since_midnight() { return detail::seconds_of_day(microseconds_since_midnight()); }

std::int32_t ticks_since_midnight() {
  // ticks = seconds * 1193180 / 65536, in whole numbers.
  const std::int64_t ticks = microseconds_since_midnight() * 1193180 / (65536LL * 1000000);
  return static_cast<std::int32_t>(ticks < ticks_per_day ? ticks : ticks_per_day - 1);
}

Date today() { return date_and_time().date; }

TimeOfDay time_of_day() { return date_and_time().time; }

DateAndTime date_and_time() { return detail::date_and_time_at(clock_now()); }

Text date_text() {
  const Date d = today();
  return numbers_joined(d.month, d.day, d.year, '-', 4);
}

Text time_text() {
  const TimeOfDay t = time_of_day();
  return numbers_joined(t.hour, t.minute, t.second, ':', 2);
}

namespace detail {

float seconds_of_day(std::int64_t microseconds) {
  // The nearest single-precision number to a time in the day's last 4 ms is
  // 86400 itself: the largest one below it stands for them.
  constexpr float last = 86400.0f;
  if (microseconds < 0) microseconds = 0;
  if (microseconds >= microseconds_per_day) microseconds = microseconds_per_day - 1;
  const float seconds = static_cast<float>(static_cast<double>(microseconds) / 1e6);
  return seconds < last ? seconds : std::nextafter(last, 0.0f);
}

DateAndTime date_and_time_at(const timeval& instant) {
  const std::tm parts = local_parts(instant);
  return DateAndTime{
      .date = Date{.year = static_cast<Int16>(parts.tm_year + 1900),
                   .month = static_cast<Int16>(parts.tm_mon + 1),
                   .day = static_cast<Int16>(parts.tm_mday),
                   .weekday = static_cast<Int16>(parts.tm_wday)},
      .time = TimeOfDay{.hour = static_cast<Int16>(parts.tm_hour),
                        .minute = static_cast<Int16>(parts.tm_min),
                        .second = static_cast<Int16>(parts.tm_sec > 59 ? 59 : parts.tm_sec),
                        .hundredths = static_cast<Int16>(instant.tv_usec / 10000)}};
}

}  // namespace detail
}  // namespace textrt
