#include "dos/running/limits.h"

#include <cstdlib>
#include <limits>

namespace dos {
namespace {

// The cap and one byte more must still be a file-size limit.
constexpr std::uint64_t largest_member_cap = std::uint64_t{1} << 62;
constexpr std::uint64_t longest_timeout_seconds = 24 * 60 * 60;

void take_setting(const char* variable, std::uint64_t high, const char* unit, std::uint64_t& value,
                  std::vector<std::string>& refused) {
  const char* text = std::getenv(variable);
  // An empty setting is refused as every other that is no number: it is
  // more likely a script's variable left unset than a wish for the default.
  if (text == nullptr) return;
  std::uint64_t parsed = 0;
  if (parse_setting(text, 1, high, parsed)) {
    value = parsed;
    return;
  }
  refused.push_back(std::string(variable) + "=" + text + " is no number of " + unit + " (1 or more); the default " +
                    std::to_string(value) + " is used");
}

}  // namespace

bool parse_setting(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Past high no more digits bring it back: it stays above.
    if (number > high) continue;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    number = number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                                : number * 10 + digit;
  }
  if (number < low) return false;
  value = number < high ? number : high;
  return true;
}

Limits limits_from_environment(std::vector<std::string>& refused) {
  Limits limits;
  take_setting("TEXTRT_MEMBER_CAP", largest_member_cap, "bytes", limits.member_cap, refused);
  std::uint64_t timeout = static_cast<std::uint64_t>(limits.timeout_seconds);
  take_setting("TEXTRT_ARCHIVER_TIMEOUT", longest_timeout_seconds, "seconds", timeout, refused);
  limits.timeout_seconds = static_cast<int>(timeout);
  return limits;
}

}  // namespace dos
