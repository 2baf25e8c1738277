// The limits of an adapter's run, from the environment: TEXTRT_MEMBER_CAP,
// the largest member extracted, in bytes (default 1 MiB), and
// TEXTRT_ARCHIVER_TIMEOUT, the seconds an archiver may run (default 30, at
// most a day). A setting that is no valid number (a sign, a letter, 0) is
// refused, and its default is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct Limits {
  std::uint64_t member_cap = 1u << 20;
  int timeout_seconds = 30;
};

// A whole number of low or more, in decimal digits alone (no sign, no
// blanks, nothing after it), taken as high where it is larger; false for
// anything else.
[[nodiscard]] bool parse_setting(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value);

// The limits the environment sets. Each setting refused adds a sentence
// naming it to refused.
[[nodiscard]] Limits limits_from_environment(std::vector<std::string>& refused);

}  // namespace dos
