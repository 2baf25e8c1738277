// Test hook of the tone player: what it holds at a moment. Declared here and
// defined by the player (tones.cpp, its part for tests), the one unit besides
// the probe and the tests that includes this header, since only that unit
// holds the player.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textrt::probe {

// What the player holds at this moment, as its clock counts it.
struct TonesSnapshot {
  bool sounding = false;
  std::uint16_t divisor = 0;        // of the sounding tone; 0 for a silent one
  std::uint16_t periods = 0;        // full length of the sounding tone
  std::uint32_t periods_left = 0;   // of the sounding tone; a begun period counts whole
  bool waiting = false;
  std::uint16_t waiting_divisor = 0;
  std::uint16_t waiting_periods = 0;
  std::uint64_t queued = 0;         // tones queued since the process started
  std::size_t unrendered = 0;       // tones whose samples the PCM has not all been given
};
[[nodiscard]] TonesSnapshot tones_snapshot();

}  // namespace textrt::probe
