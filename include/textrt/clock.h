// Time: a wait of some milliseconds, and the time of day as DOS programs
// read it.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/text.h"

namespace textrt {

// Waits the milliseconds (0 returns at once), with the screen brought up to
// date first. A break ends the run during the wait; the pause stops it, and
// the time paused does not count. Raises 5 for a negative time.
void wait_milliseconds(std::int32_t milliseconds, Place where = Place::current());

// The local time of day in seconds since midnight, 0 to 86399.99..., with
// its fraction.
float seconds_since_midnight();

// The PC clock's ticks since midnight, local time: 1193180 / 65536 (about
// 18.2) a second, 0 to 1573039.
inline constexpr std::int32_t ticks_per_day = 1573040;
std::int32_t ticks_since_midnight();

}  // namespace textrt
