// The settings of an archiver's limits: a whole number of digits alone is
// taken, a refused one is named and the default used.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/running/limits.h"
#include "test_support.h"

namespace {

// Signs, blanks, suffixes and other notations are refused, as is 0, which lies below the lowest
// value. A number past the highest is taken as the highest, even when it has too many digits for
// 64 bits.
TEST(Settings, AWholeNumberOfDigitsAloneIsTaken) {
  struct Case {
    const char* text;
    bool taken;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"1", true, 1},           {"999", true, 999},         {"007", true, 7},
      {"99999999999999999999999", true, 1000},  // past the highest: the highest
      {"1001", true, 1000},     {"", false, 0},             {"0", false, 0},
      {"-5", false, 0},         {"+5", false, 0},           {" 5", false, 0},
      {"5 ", false, 0},         {"5k", false, 0},           {"0x10", false, 0},
      {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    // This start value lies outside the range 1 to 1000, so finding it unchanged shows that a
    // refusal doesn't write to the result.
    std::uint64_t value = 12345;
    EXPECT_EQ(dos::parse_setting(c.text, 1, 1000, value), c.taken) << c.text;
    EXPECT_EQ(value, c.taken ? c.value : 12345u) << c.text;
  }
}

// The two settings are judged apart: a refused one falls back to its default and leaves the other
// as given.
TEST(Settings, ARefusedSettingIsNamedAndTheDefaultUsed) {
  struct Case {
    const char* cap;
    const char* timeout;
    dos::Limits limits;
    std::vector<std::string> refused;
  };
  // A null pointer means the variable is unset, which gives the default silently; set but empty is
  // refused and named. A timeout of 100000 is lowered to 86400 without a message.
  const std::vector<Case> cases = {
      {nullptr, nullptr, {1u << 20, 30}, {}},
      {"5000", "7", {5000, 7}, {}},
      {"-5", "7", {1u << 20, 7},
       {"TEXTRT_MEMBER_CAP=-5 is no number of bytes (1 or more); the default 1048576 is used"}},
      {"1000", "soon", {1000, 30},
       {"TEXTRT_ARCHIVER_TIMEOUT=soon is no number of seconds (1 or more); the default 30 is used"}},
      {"0", "100000", {1u << 20, 86400},
       {"TEXTRT_MEMBER_CAP=0 is no number of bytes (1 or more); the default 1048576 is used"}},
      {"", "9", {1u << 20, 9},
       {"TEXTRT_MEMBER_CAP= is no number of bytes (1 or more); the default 1048576 is used"}},
      {"77", "", {77, 30},
       {"TEXTRT_ARCHIVER_TIMEOUT= is no number of seconds (1 or more); the default 30 is used"}},
  };
  for (const Case& c : cases) {
    // The environment is changed in a child process, so no case affects the next or the other
    // tests. The comparison comes back as its exit status, 0 for a match.
    const int status = exit_status_in_child([&] {
      if (c.cap != nullptr) ::setenv("TEXTRT_MEMBER_CAP", c.cap, 1);
      else ::unsetenv("TEXTRT_MEMBER_CAP");
      if (c.timeout != nullptr) ::setenv("TEXTRT_ARCHIVER_TIMEOUT", c.timeout, 1);
      else ::unsetenv("TEXTRT_ARCHIVER_TIMEOUT");
      std::vector<std::string> refused;
      const dos::Limits limits = dos::limits_from_environment(refused);
      return limits.member_cap == c.limits.member_cap && limits.timeout_seconds == c.limits.timeout_seconds &&
                     refused == c.refused
                 ? 0
                 : 1;
    });
    EXPECT_EQ(status, 0) << (c.cap ? c.cap : "(none)") << " " << (c.timeout ? c.timeout : "(none)");
  }
}

}  // namespace
