// Test hooks of the terminal layer: what only a test asks of the tone
// player. Header only; included by the tests alone.
#pragma once

#include <cstdint>

#include "textrt/terminal/tones.h"

namespace textrt::probe {

// The pitch a timer divisor gives, in hertz.
constexpr double pitch_of(std::uint16_t divisor) {
  return static_cast<double>(terminal::tone_rules::timer_hz) / static_cast<double>(divisor);
}

}  // namespace textrt::probe
