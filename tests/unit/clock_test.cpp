// Waits and the time of day: wait_milliseconds, wait_key and wait_key_for
// on the keyboard and on redirected input, seconds and ticks since
// midnight.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "test_support.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/terminal/keys.h"
#include "textrt/terminal/requests.h"
#include "textrt/textrt.h"

using namespace textrt;
using Clock = std::chrono::steady_clock;

namespace {

class Waits : public ::testing::Test {
 protected:
  void SetUp() override { probe::reset(); }
  void TearDown() override {
    terminal::requests().break_request.store(false);
    terminal::requests().paused.store(false);
  }
};

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST_F(Waits, AWaitLastsAtLeastItsTime) {
  for (int ms : {0, 1, 30}) {
    const Clock::time_point start = Clock::now();
    wait_milliseconds(ms);
    EXPECT_GE(milliseconds_since(start), ms) << ms;
  }
  EXPECT_EQ(code_of([] { wait_milliseconds(-1); }), Code::illegal_function_call);
}

TEST_F(Waits, ABreakEndsAWait) {
  terminal::requests().break_request.store(true);
  bool ended_by_break = false;
  try {
    wait_milliseconds(60000);
  } catch (const Failure&) {
    ADD_FAILURE() << "a break is no failure";
  } catch (...) {
    ended_by_break = true;
  }
  EXPECT_TRUE(ended_by_break);
}

TEST_F(Waits, ThePauseStopsAWaitAndItsTimeDoesNotCount) {
  terminal::requests().paused.store(true);
  std::thread ender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    terminal::requests().paused.store(false);
  });
  const Clock::time_point start = Clock::now();
  wait_milliseconds(40);
  const double waited = milliseconds_since(start);
  ender.join();
  EXPECT_GE(waited, 80 + 40 - 12) << "the pause, then the wait's own time (one slice may overlap)";
}

TEST_F(Waits, WaitKeyGivesTheNextKey) {
  probe::type("y");
  EXPECT_EQ(wait_key().str(), "y");
  probe::type({terminal::extended_key(72)});
  EXPECT_EQ(wait_key().str(), std::string("\0\x48", 2));
  // The script has nothing left: as at the end of input.
  EXPECT_EQ(code_of([] { (void)wait_key(); }), Code::input_past_end_of_file);
}

TEST_F(Waits, WaitKeyForGivesAKeyOrNothingInTime) {
  probe::type("ab");
  EXPECT_EQ(wait_key_for(0).str(), "a");
  EXPECT_EQ(wait_key_for(1000).str(), "b");
  for (int ms : {0, 25}) {
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(wait_key_for(ms).empty()) << ms;
    EXPECT_GE(milliseconds_since(start), ms) << ms;
  }
  EXPECT_EQ(code_of([] { (void)wait_key_for(-5); }), Code::illegal_function_call);
}

TEST_F(Waits, RedirectedInputGivesItsBytes) {
  Pipe input("qr");
  probe::reset(probe::Setup{.stdin_console = false, .input_fd = input.read_end()});
  EXPECT_EQ(wait_key().str(), "q");
  EXPECT_EQ(wait_key_for(100).str(), "r");
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(wait_key_for(20).empty()) << "no byte yet, the input still open";
  EXPECT_GE(milliseconds_since(start), 20);
}

TEST(TimeOfDay, SecondsAndTicksSinceMidnight) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  const double expected = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
  const float seconds = seconds_since_midnight();
  const std::int32_t ticks = ticks_since_midnight();
  EXPECT_GE(seconds, 0.0f);
  EXPECT_LT(seconds, 86400.0f);
  // Near midnight the two readings may fall on either side of it.
  if (expected > 5 && expected < 86395) {
    EXPECT_NEAR(seconds, expected, 2.0);
    EXPECT_NEAR(ticks, seconds * 1193180.0 / 65536.0, 40.0);
  }
  EXPECT_GE(ticks, 0);
  EXPECT_LT(ticks, ticks_per_day);
}

}  // namespace
