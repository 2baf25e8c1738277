// The tone player: square waves on the ALSA default PCM, timed in periods of
// the PC timer (2048 / 1193180 s).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "textrt/codes.h"

namespace textrt::terminal {

// Called now and then while sound_request waits for the tone before; it may
// end the wait by throwing (the library ends the run there on a break).
using WaitCheck = void (*)();

// Everything sound(frequency, duration) does after the call place is noted:
// its checks, its wait for the tone before (calling check, when given, about
// every 10 ms) and its queueing. Code::illegal_function_call for a duration
// or frequency out of range (then nothing is queued), else Code::none.
[[nodiscard]] Code sound_request(std::int16_t frequency, float duration, WaitCheck check = nullptr);
// Waits until the player is idle (beep waits for this).
void tones_wait_idle();
// Cuts off a tone still sounding or waiting (the end of a run).
void tones_stop() noexcept;

// The arithmetic of sound(), free of any state.
namespace tone_rules {

inline constexpr std::int64_t timer_hz = 1193180;
inline constexpr std::int64_t ticks_per_period = 2048;
inline constexpr std::uint16_t max_units = 65535;
inline constexpr std::uint16_t max_periods = 65535;

enum class DurationStep {
  illegal,  // out of range: an illegal function call
  silence,  // zero: cut off what sounds and forget what waits
  nothing,  // too short to give one unit: return without playing
  play,     // play `units`
};
struct DurationRule {
  DurationStep step;
  std::uint16_t units;  // duration x 22, rounded; set for play only
};
[[nodiscard]] DurationRule duration_rule(float duration);

// floor(units x 3 / 2), at most 65535.
constexpr std::uint16_t periods_of(std::uint16_t units) {
  const std::uint32_t periods = std::uint32_t{units} * 3 / 2;
  return periods > max_periods ? max_periods : static_cast<std::uint16_t>(periods);
}

// The timer divisor of a frequency: 0 for the silent frequency 0, nothing
// for an illegal one (1 to 36, or negative).
[[nodiscard]] std::optional<std::uint16_t> divisor_of(std::int16_t frequency);

// The time a number of periods lasts, to the nearest nanosecond.
constexpr std::chrono::nanoseconds length_of(std::uint32_t periods) {
  const std::int64_t ticks = std::int64_t{periods} * ticks_per_period;
  return std::chrono::nanoseconds((ticks * 1'000'000'000 + timer_hz / 2) / timer_hz);
}

// The number of samples a number of periods lasts at a sample rate, rounded.
constexpr std::int64_t samples_of(std::uint32_t periods, std::int64_t rate) {
  return (std::int64_t{periods} * ticks_per_period * rate + timer_hz / 2) / timer_hz;
}

// Whether sample k of a square wave with this divisor is in its high half.
// The wave follows the timer: high for the first (d + 1) / 2 ticks of each
// cycle of d ticks, low for the rest.
constexpr bool wave_high(std::int64_t k, std::uint16_t divisor, std::int64_t rate) {
  const std::int64_t tick = k * timer_hz / rate;
  return tick % divisor < (divisor + 1) / 2;
}

}  // namespace tone_rules
}  // namespace textrt::terminal
