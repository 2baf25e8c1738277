// Waits, the time of day and the date: wait_milliseconds, wait_key and
// wait_key_for on the keyboard and on redirected input, seconds and ticks
// since midnight (below 86400 at the day's end), the date and its texts.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "textrt/internal/clock.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/terminal/keys.h"
#include "textrt/terminal/requests.h"
#include "textrt/textrt.h"

using namespace textrt;
using Clock = std::chrono::steady_clock;

namespace {

// Tests the waiting calls, the key calls and the clock readings, partly against real time. The
// probe supplies typed keys or a pipe as input, and the break and pause flags in
// terminal::requests() stand for what a user does during a wait. Those flags outlast a test, so
// TearDown clears them; a break left set would end the next wait. Waits are checked for a least
// duration only, since a busy machine can lengthen them. The date tests use either fixed instants
// in UTC or the system clock read just before.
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
  // Set before the wait begins, so it must be noticed within the wait; if it were missed, the test
  // would last a full minute.
  terminal::requests().break_request.store(true);
  bool ended_by_break = false;
  try {
    wait_milliseconds(60000);
  } catch (const Failure&) {
    // A break is thrown as a type other than Failure, so that code catching failures does not
    // swallow it. This handler has to come before the catch-all, which would take both.
    ADD_FAILURE() << "a break is no failure";
  } catch (...) {
    ended_by_break = true;
  }
  EXPECT_TRUE(ended_by_break);
}

TEST_F(Waits, ThePauseStopsAWaitAndItsTimeDoesNotCount) {
  terminal::requests().paused.store(true);
  // The flag is cleared from a second thread because the wait holds this one until the pause is
  // over.
  std::thread ender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    terminal::requests().paused.store(false);
  });
  const Clock::time_point start = Clock::now();
  wait_milliseconds(40);
  const double waited = milliseconds_since(start);
  ender.join();
  // 80 ms of pause and 40 ms of wait make 120, less 12 of tolerance: at least 108 ms. A wait that
  // counted the pause as its own time would end after about 80.
  EXPECT_GE(waited, 80 + 40 - 12) << "the pause, then the wait's own time (one slice may overlap)";
}

TEST_F(Waits, WaitKeyGivesTheNextKey) {
  probe::type("y");
  EXPECT_EQ(wait_key().str(), "y");
  probe::type({terminal::extended_key(72)});
  // An extended key is two bytes, a zero and then its code, 72 or hex 48. The length 2 is needed
  // because the literal starts with a zero byte.
  EXPECT_EQ(wait_key().str(), std::string("\0\x48", 2));
  // The script has nothing left: as at the end of input.
  EXPECT_EQ(code_of([] { (void)wait_key(); }), Code::input_past_end_of_file);
}

TEST_F(Waits, WaitKeyForGivesAKeyOrNothingInTime) {
  probe::type("ab");
  // A time of 0 still gives a key that is already waiting; it only means not to wait for one.
  EXPECT_EQ(wait_key_for(0).str(), "a");
  EXPECT_EQ(wait_key_for(1000).str(), "b");
  for (int ms : {0, 25}) {
    const Clock::time_point start = Clock::now();
    // With the script used up this gives an empty text, whereas wait_key fails with
    // input_past_end_of_file.
    EXPECT_TRUE(wait_key_for(ms).empty()) << ms;
    EXPECT_GE(milliseconds_since(start), ms) << ms;
  }
  EXPECT_EQ(code_of([] { (void)wait_key_for(-5); }), Code::illegal_function_call);
}

TEST_F(Waits, PeekKeyLeavesTheKeyWaiting) {
  EXPECT_TRUE(peek_key().empty()) << "nothing typed";
  probe::type({terminal::extended_key(72), terminal::char_key('q')});
  EXPECT_EQ(peek_key().str(), std::string("\0\x48", 2));
  EXPECT_EQ(peek_key().str(), std::string("\0\x48", 2)) << "looked at twice, still there";
  // poll_key takes the key away, so the next peek sees the q behind it.
  EXPECT_EQ(poll_key().str(), std::string("\0\x48", 2));
  EXPECT_EQ(peek_key().str(), "q");
  EXPECT_EQ(wait_key().str(), "q");
  EXPECT_TRUE(peek_key().empty());
}

TEST_F(Waits, PeekKeyOnRedirectedInputKeepsTheByteItRead) {
  Pipe input("ab");
  probe::reset(probe::Setup{.stdin_console = false, .input_fd = input.read_end()});
  EXPECT_EQ(peek_key().str(), "a");
  EXPECT_EQ(peek_key().str(), "a");
  // A byte read from a pipe cannot be put back, so peek_key has to keep it. poll_key here, and
  // wait_key_for below, must give that kept byte before reading another.
  EXPECT_EQ(poll_key().str(), "a");
  EXPECT_EQ(peek_key().str(), "b");
  EXPECT_EQ(wait_key_for(0).str(), "b");
  EXPECT_TRUE(peek_key().empty()) << "no byte yet";
  input.close_write_end();
  // Peeking gives the same empty text for an input that has ended as for one that has no byte yet.
  EXPECT_TRUE(peek_key().empty()) << "the end of the input";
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
    // The factor is about 18.2 ticks a second, so 40 ticks allow some 2.2 seconds between the two
    // readings.
    EXPECT_NEAR(ticks, seconds * 1193180.0 / 65536.0, 40.0);
  }
  EXPECT_GE(ticks, 0);
  EXPECT_LT(ticks, ticks_per_day);
}

}  // namespace

namespace {

// The time zone of the test process set for a while, and the one before put
// back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string at once, since the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* before = std::getenv("TZ")) before_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (before_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", before_.c_str(), 1);
    }
    ::tzset();
  }
  // A copy would put the zone back a second time, when it was destroyed.
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::string before_;
};

TEST(TimeOfDay, TheLastMomentsOfTheDayStayBelow86400) {
  // microseconds since midnight, and the seconds they give at most / at least
  struct Case {
    std::int64_t microseconds;
    float at_least;
  };
  // Between 65536 and 131072 floats lie 1/128 apart, so the last one below 86400 is 86399.9921875.
  // 86399.9961 is nearer to 86400 and would round up to it, a second the day does not have. The
  // bound 86399.99f is itself stored as 86399.9921875, so the last three cases must give exactly
  // that value.
  const Case cases[] = {
      {0, 0.0f},
      {86399'000'000, 86399.0f},
      {86399'995'000, 86399.99f},
      {86399'996'100, 86399.99f},  // a float rounds it to 86400
      {86399'999'999, 86399.99f},
  };
  for (const Case& c : cases) {
    const float seconds = detail::seconds_of_day(c.microseconds);
    EXPECT_LT(seconds, 86400.0f) << c.microseconds;
    EXPECT_GE(seconds, c.at_least) << c.microseconds;
  }
}

TEST(Dates, TheDateAndTimeOfAnInstant) {
  // Holds the zone for the whole test, so that the fields expected below do not depend on where it
  // runs.
  const TimeZone utc("UTC");
  struct Case {
    std::time_t seconds;
    long microseconds;
    Date date;
    TimeOfDay time;
  };
  // Microseconds are cut down to hundredths, not rounded: 890000 gives 89 and 999999 gives 99,
  // where rounding would give 100 and carry into the next day. Weekdays count from Sunday as 0.
  const Case cases[] = {
      // 1994-07-03 14:25:07.89, a Sunday
      {773245507, 890000, {1994, 7, 3, 0}, {14, 25, 7, 89}},
      // 2000-02-29 23:59:59.999999, a Tuesday
      {951868799, 999999, {2000, 2, 29, 2}, {23, 59, 59, 99}},
      // 1980-01-01 00:00:00, a Tuesday
      {315532800, 0, {1980, 1, 1, 2}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const DateAndTime got = detail::date_and_time_at(timeval{.tv_sec = c.seconds, .tv_usec = c.microseconds});
    EXPECT_EQ((std::vector<int>{got.date.year, got.date.month, got.date.day, got.date.weekday}),
              (std::vector<int>{c.date.year, c.date.month, c.date.day, c.date.weekday}))
        << c.seconds;
    EXPECT_EQ((std::vector<int>{got.time.hour, got.time.minute, got.time.second, got.time.hundredths}),
              (std::vector<int>{c.time.hour, c.time.minute, c.time.second, c.time.hundredths}))
        << c.seconds;
  }
}

TEST(Dates, TodayAndItsTextsAgreeWithTheClock) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  const Date date = today();
  const Text text = date_text();
  // Unless midnight passed between the readings.
  if (parts.tm_hour == 23 && parts.tm_min == 59) GTEST_SKIP() << "too close to midnight";
  // tm_year counts from 1900 and tm_mon from 0, while Date holds the full year and a month from 1.
  EXPECT_EQ(date.year, parts.tm_year + 1900);
  EXPECT_EQ(date.month, parts.tm_mon + 1);
  EXPECT_EQ(date.day, parts.tm_mday);
  EXPECT_EQ(date.weekday, parts.tm_wday);
  char expected[48];
  std::snprintf(expected, sizeof expected, "%02d-%02d-%04d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900);
  EXPECT_EQ(text.str(), expected);
  const Text clock = time_text();
  // Asserted, not just expected, because the lines below index characters 2 and 5.
  ASSERT_EQ(clock.size(), 8u) << clock.str();
  EXPECT_EQ(clock.str()[2], ':');
  EXPECT_EQ(clock.str()[5], ':');
  const TimeOfDay t = time_of_day();
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.minute, 60);
  EXPECT_LT(t.second, 60);
  EXPECT_LT(t.hundredths, 100);
}

}  // namespace
