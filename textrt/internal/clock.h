// What the clock unit offers the tests: the readings of the clock made from
// a given instant, so that the last moments of a day and a known date can
// be looked at.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "textrt/clock.h"

namespace textrt::detail {

// Local time since midnight in microseconds, as seconds: always below 86400,
// also in the day's last microseconds, which a single-precision number would
// round up to 86400.
[[nodiscard]] float seconds_of_day(std::int64_t microseconds);
// The local date and time of day of an instant.
[[nodiscard]] DateAndTime date_and_time_at(const timeval& instant);

}  // namespace textrt::detail
