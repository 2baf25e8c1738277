// Waits of some milliseconds and the time of day.
#include "textrt/clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "textrt/internal/failures.h"
#include "textrt/internal/screen.h"
#include "textrt/run.h"

namespace textrt {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the break and the pause.
constexpr auto wait_slice = std::chrono::milliseconds(10);

// Local time since midnight, in microseconds.
std::int64_t microseconds_since_midnight() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm parts{};
  const std::time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, &parts);
  const std::int64_t whole = parts.tm_hour * 3600 + parts.tm_min * 60 + (parts.tm_sec > 59 ? 59 : parts.tm_sec);
  return whole * 1000000 + now.tv_usec;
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

float seconds_since_midnight() { return static_cast<float>(microseconds_since_midnight()) / 1e6f; }

std::int32_t ticks_since_midnight() {
  // ticks = seconds * 1193180 / 65536, in whole numbers.
  const std::int64_t ticks = microseconds_since_midnight() * 1193180 / (65536LL * 1000000);
  return static_cast<std::int32_t>(ticks < ticks_per_day ? ticks : ticks_per_day - 1);
}

}  // namespace textrt
