/*
 * Checks how a tone request becomes a length and a pitch, and then how the player carries it out
 * in this process. The first tests are tables over pure functions: a duration becomes units, units
 * become periods, periods become nanoseconds or samples, and a frequency becomes a timer divisor.
 * The later ones make real requests, time them with a monotonic clock and read the player's state
 * from snapshots: one tone sounds, another may wait behind it, and a further request blocks
 * meanwhile. The player and the break flag belong to the whole process, so the fixture resets both
 * around each test. Bounds on time left are loose, because the tones run on while the test thread
 * may be held up.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "textrt/probe/terminal_probe.h"
#include "textrt/probe/tones_probe.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/tones.h"
#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;
using namespace textrt::terminal;
using namespace textrt::terminal::tone_rules;
using textrt::probe::pitch_of;
using textrt::probe::tones_snapshot;
using textrt::probe::TonesSnapshot;
using Clock = std::chrono::steady_clock;

namespace {

// The tones of this process are timed but never heard.
const bool sound_off_here = [] { return setenv("TEXTRT_SOUND", "off", 1) == 0; }();

constexpr double period_seconds = 2048.0 / 1193180.0;

std::chrono::nanoseconds since(Clock::time_point start) { return Clock::now() - start; }

}  // namespace

// ---- The arithmetic ----

TEST(ToneRules, DurationSteps) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // units is 0 in each row whose step is not play.
  struct Row {
    float duration;
    DurationStep step;
    std::uint16_t units;
  };
  // Two roundings are at work. The duration rounded to a whole number decides only whether it is
  // in range; the units come from the unrounded duration times 22, so 2978.5 gives 65527. The sign
  // is looked at even on zero, which is why -0.0 is refused while 0.0 silences.
  const Row rows[] = {
      {-1.0f, DurationStep::illegal, 0},
      {-0.0f, DurationStep::illegal, 0},
      {-inf, DurationStep::illegal, 0},
      {nan, DurationStep::illegal, 0},
      {-nan, DurationStep::illegal, 0},
      {0.0f, DurationStep::silence, 0},
      {0.02f, DurationStep::nothing, 0},    // 0.44 units
      {0.5f, DurationStep::play, 11},       // rounds to 0 as a whole number, still legal
      {0.25f, DurationStep::play, 6},       // 5.5 ties to even
      {0.75f, DurationStep::play, 16},      // 16.5 ties to even
      {1.0f, DurationStep::play, 22},
      {6.0f, DurationStep::play, 132},
      {2978.5f, DurationStep::play, 65527},
      {2979.0f, DurationStep::play, 65535},  // 65538 units, held to 65535
      {65534.5f, DurationStep::play, 65535},  // rounds to 65534: legal
      {65535.4f, DurationStep::play, 65535},
      {65535.5f, DurationStep::illegal, 0},   // rounds to 65536
      {65536.0f, DurationStep::illegal, 0},
      {1e9f, DurationStep::illegal, 0},
      {inf, DurationStep::illegal, 0},
  };
  for (const Row& row : rows) {
    const DurationRule rule = duration_rule(row.duration);
    EXPECT_EQ(rule.step, row.step) << row.duration;
    EXPECT_EQ(rule.units, row.units) << row.duration;
  }
}

TEST(ToneRules, PeriodsAreThreeHalvesOfTheUnitsRoundedDown) {
  // An odd count loses its half: 11 units make 16.5, so 16 periods. From 43691 units on the
  // product passes 65535 and is held there instead of wrapping in the 16-bit result.
  const std::pair<std::uint16_t, std::uint16_t> rows[] = {
      {1, 1}, {2, 3}, {3, 4}, {11, 16}, {22, 33}, {132, 198}, {43690, 65535}, {43691, 65535}, {65535, 65535}};
  for (const auto& [units, periods] : rows) EXPECT_EQ(periods_of(units), periods) << units;
}

TEST(ToneRules, DivisorsOfFrequencies) {
  // A divisor of -1 marks a frequency that must be refused. The quotient 1193180 / frequency is
  // cut to a whole number, so 37 gives 32248 and is the lowest pitch accepted, while 36 would give
  // 33143 and is not. Zero is accepted and keeps divisor 0, a silent tone.
  const std::pair<Int16, int> rows[] = {
      {0, 0},      {37, 32248}, {100, 11931}, {200, 5965}, {800, 1491},
      {1000, 1193}, {32767, 36}, {36, -1},     {1, -1},     {-1, -1},
      {-32768, -1},
  };
  for (const auto& [frequency, divisor] : rows) {
    const std::optional<std::uint16_t> got = divisor_of(frequency);
    if (divisor < 0) {
      EXPECT_FALSE(got.has_value()) << frequency;
    } else {
      // Stops the test on an empty result, since reading the value of an empty optional is
      // undefined.
      ASSERT_TRUE(got.has_value()) << frequency;
      EXPECT_EQ(*got, divisor) << frequency;
    }
  }
}

TEST(ToneRules, PitchOfADivisorIsTheTimerRateOverIt) {
  // The pitch heard differs a little from the one asked for, because the divisor was cut to a
  // whole number: 800 Hz gives 1491, which sounds at 800.2549 Hz.
  const std::pair<std::uint16_t, double> rows[] = {{32248, 37.0001}, {11931, 100.0067}, {1491, 800.2549}, {36, 33143.889}};
  for (const auto& [divisor, hertz] : rows) EXPECT_NEAR(pitch_of(divisor), hertz, 0.001) << divisor;
}

TEST(ToneRules, LengthsInTimeAndSamples) {
  struct Row {
    std::uint32_t periods;
    std::int64_t nanoseconds;
    std::int64_t samples_48000;
    std::int64_t samples_44100;
  };
  // Each total is rounded once, to the nearest, not built up from rounded periods: 33 periods are
  // 56641915 ns, where 33 times the rounded 1716422 would give 56641926. At 44100 samples a second
  // one period is 75.69 samples, hence 76.
  const Row rows[] = {
      {1, 1716422, 82, 76},
      {33, 56641915, 2719, 2498},
      {198, 339851489, 16313, 14987},
      {65535, 112485693692, 5399313, 4960619},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(length_of(row.periods).count(), row.nanoseconds) << row.periods;
    EXPECT_EQ(samples_of(row.periods, 48000), row.samples_48000) << row.periods;
    EXPECT_EQ(samples_of(row.periods, 44100), row.samples_44100) << row.periods;
  }
  // One unit of duration is 33 periods; sound(f, 6) lasts about 0.34 s.
  EXPECT_EQ(periods_of(duration_rule(1.0f).units), 33);
  EXPECT_NEAR(std::chrono::duration<double>(length_of(periods_of(duration_rule(6.0f).units))).count(), 0.34, 0.001);
}

TEST(ToneRules, SquareWaveHasThePitchOfItsDivisor) {
  const std::int64_t rate = 48000;
  for (const std::uint16_t divisor : {std::uint16_t{11931}, std::uint16_t{1491}, std::uint16_t{1193}}) {
    int rises = 0;
    int high = 0;
    // Walks one second of samples, so the number of rises is the frequency itself. The high start
    // at sample 0 has no sample before it and is not counted as a rise, which the tolerance of one
    // allows for.
    for (std::int64_t k = 1; k <= rate; ++k) {
      if (wave_high(k, divisor, rate) && !wave_high(k - 1, divisor, rate)) ++rises;
      if (wave_high(k, divisor, rate)) ++high;
    }
    EXPECT_NEAR(rises, pitch_of(divisor), 1.0) << divisor;
    EXPECT_NEAR(high, rate / 2, rate / 100) << divisor;  // about half the time high
    EXPECT_TRUE(wave_high(0, divisor, rate));             // every tone starts high
  }
}

// ---- The player, timed by its own clock; nothing is heard ----

class TonePlayer : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no tone is requested unless sound
  // was turned off. Stopping the player first matters: a tone left over from an earlier test would
  // make the first request wait.
  void SetUp() override {
    ASSERT_TRUE(sound_off_here);
    tones_stop();
    terminal::requests().break_request.store(false);
  }
  // Runs even when an assertion ended the test early, so neither a long tone nor a pending break
  // reaches the next test.
  void TearDown() override {
    tones_stop();
    terminal::requests().break_request.store(false);
  }
};

TEST_F(TonePlayer, SoundReturnsAtOnceWithItsToneSounding) {
  const std::uint64_t before = tones_snapshot().queued;
  ASSERT_EQ(sound_request(100, 36), Code::none);
  const TonesSnapshot s = tones_snapshot();
  EXPECT_TRUE(s.sounding);
  EXPECT_EQ(s.divisor, 11931);
  // 36 times 22 is 792 units, and three halves of that are 1188 periods, about 2 seconds.
  EXPECT_EQ(s.periods, 1188);
  // Returned long before its own tone ended.
  EXPECT_GT(s.periods_left, 1188u / 2);
  EXPECT_LE(s.periods_left, 1188u);
  EXPECT_FALSE(s.waiting);
  EXPECT_EQ(s.queued, before + 1);
}

TEST_F(TonePlayer, SecondSoundReturnsWhenTheFirstIsInItsLastPeriod) {
  const auto start = Clock::now();
  ASSERT_EQ(sound_request(100, 6), Code::none);
  ASSERT_EQ(sound_request(200, 6), Code::none);
  const auto waited = since(start);
  const TonesSnapshot s = tones_snapshot();
  // The first tone had reached its last period (198 periods, about 0.34 s).
  EXPECT_GE(waited, length_of(197));
  EXPECT_LT(waited, std::chrono::seconds(5));
  // Both outcomes are right. The last period lasts only about 1.7 ms, so by the time of the
  // snapshot the second tone may still be waiting or may already have taken over.
  if (s.waiting) {
    EXPECT_EQ(s.divisor, 11931);
    EXPECT_LE(s.periods_left, 1u);
    EXPECT_EQ(s.waiting_divisor, 5965);
    EXPECT_EQ(s.waiting_periods, 198);
  } else {
    ASSERT_TRUE(s.sounding);
    EXPECT_EQ(s.divisor, 5965);
    EXPECT_GT(s.periods_left, 100u);
  }
}

TEST_F(TonePlayer, WaitingToneFollowsWithoutGapAndThenIdle) {
  const auto start = Clock::now();
  ASSERT_EQ(sound_request(100, 2), Code::none);  // 66 periods
  ASSERT_EQ(sound_request(200, 2), Code::none);  // queued behind it, starts at its end
  tones_wait_idle();
  const auto both = since(start);
  // Two tones of 66 periods make 132, about 0.23 s. A second tone that cut the first short, or an
  // idle wait that overlooked the waiting tone, would finish sooner.
  EXPECT_GE(both, length_of(132));
  EXPECT_LT(both, std::chrono::seconds(5));
  const TonesSnapshot s = tones_snapshot();
  EXPECT_FALSE(s.sounding);
  EXPECT_FALSE(s.waiting);
}

TEST_F(TonePlayer, IdleWaitReturnsAtOnceWhenNothingSounds) {
  const auto start = Clock::now();
  tones_wait_idle();
  EXPECT_LT(since(start), std::chrono::seconds(1));
  EXPECT_FALSE(tones_snapshot().sounding);
}

TEST_F(TonePlayer, ZeroDurationSilencesTheSoundingToneAndForgetsTheWaitingOne) {
  ASSERT_EQ(sound_request(100, 6), Code::none);
  ASSERT_EQ(sound_request(200, 6), Code::none);
  const std::uint64_t queued = tones_snapshot().queued;
  ASSERT_EQ(sound_request(300, 0), Code::none);
  TonesSnapshot s = tones_snapshot();
  EXPECT_FALSE(s.sounding);
  EXPECT_FALSE(s.waiting);
  // The count is a running total of tones accepted: silencing does not lower it, and a zero
  // duration does not add to it.
  EXPECT_EQ(s.queued, queued);
  // The next tone starts at once, with nothing before it.
  ASSERT_EQ(sound_request(300, 36), Code::none);
  s = tones_snapshot();
  EXPECT_TRUE(s.sounding);
  EXPECT_EQ(s.divisor, 1193180 / 300);
  EXPECT_GT(s.periods_left, 1188u / 2);
  EXPECT_FALSE(s.waiting);
}

TEST_F(TonePlayer, ZeroFrequencyIsASilentToneOfTheSameLength) {
  ASSERT_EQ(sound_request(0, 36), Code::none);
  const TonesSnapshot s = tones_snapshot();
  EXPECT_TRUE(s.sounding);
  EXPECT_EQ(s.divisor, 0);
  EXPECT_EQ(s.periods, 1188);
}

// The duration is judged before any waiting, so a bad one is refused while the earlier tone still
// has about 2 seconds to go. Both entry points are tried: sound raises the error, sound_request
// returns it.
TEST_F(TonePlayer, DurationErrorsRaiseFiveAtOnceAndChangeNothing) {
  ASSERT_EQ(sound_request(100, 36), Code::none);
  const TonesSnapshot before = tones_snapshot();
  const float bad[] = {-1.0f, -0.0f, 65535.5f, 65536.0f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (const float duration : bad) {
    const auto start = Clock::now();
    EXPECT_EQ(code_of([&] { sound(100, duration); }), Code::illegal_function_call) << duration;
    EXPECT_EQ(sound_request(100, duration), Code::illegal_function_call) << duration;
    EXPECT_LT(since(start), length_of(33)) << duration;  // never waited for the tones
    // periods_left is not compared, as it goes down by itself while the tone sounds.
    const TonesSnapshot after = tones_snapshot();
    EXPECT_EQ(after.queued, before.queued) << duration;
    EXPECT_EQ(after.sounding, before.sounding) << duration;
    EXPECT_EQ(after.divisor, before.divisor) << duration;
    EXPECT_EQ(after.waiting, before.waiting) << duration;
  }
}

// The order of the checks shows here: the duration is judged first, then the earlier tone is
// waited for, and only then is the frequency looked at. A refused frequency therefore costs the
// whole wait but queues nothing.
TEST_F(TonePlayer, FrequencyErrorsRaiseFiveOnlyOnceTheEarlierToneHasEnded) {
  for (const Int16 frequency : {Int16{36}, Int16{1}, Int16{-1}, Int16{-32768}}) {
    const auto start = Clock::now();
    ASSERT_EQ(sound_request(100, 2), Code::none);  // 66 periods
    const std::uint64_t queued = tones_snapshot().queued;
    EXPECT_EQ(code_of([&] { sound(frequency, 1); }), Code::illegal_function_call) << frequency;
    EXPECT_EQ(sound_request(frequency, 1), Code::illegal_function_call) << frequency;
    // One period less than the 66 of the earlier tone, because the wait ends when its last period
    // begins.
    EXPECT_GE(since(start), length_of(65)) << frequency;
    const TonesSnapshot s = tones_snapshot();
    EXPECT_EQ(s.queued, queued) << frequency;
    EXPECT_FALSE(s.waiting) << frequency;
    if (s.sounding) {
      EXPECT_EQ(s.divisor, 11931) << frequency;
      EXPECT_LE(s.periods_left, 1u) << frequency;
    }
    // Lets the last period run out, so that the next round's tone starts with nothing before it.
    tones_wait_idle();
  }
}

TEST_F(TonePlayer, DurationsGivingNoUnitReturnBeforeAnyFrequencyCheck) {
  const std::uint64_t queued = tones_snapshot().queued;
  // A zero duration, and one that rounds to no unit, end the request before
  // the frequency is looked at: even a frequency that would be refused passes.
  const std::pair<Int16, float> rows[] = {{36, 0.02f}, {-1, 0.02f}, {36, 0.0f}, {100, 0.02f}};
  for (const auto& [frequency, duration] : rows) {
    EXPECT_EQ(code_of([&] { sound(frequency, duration); }), Code::none) << frequency << " " << duration;
  }
  const TonesSnapshot s = tones_snapshot();
  EXPECT_EQ(s.queued, queued);
  EXPECT_FALSE(s.sounding);
}

TEST_F(TonePlayer, BreakRequestEndsTheWaitForTheEarlierTone) {
  ASSERT_EQ(sound_request(100, 36), Code::none);  // 1188 periods, about 2 s
  const std::uint64_t queued = tones_snapshot().queued;
  // Raises the break from a second thread, because this one is blocked inside sound until the wait
  // ends.
  std::thread watch([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    terminal::requests().break_request.store(true);
  });
  bool thrown = false;
  try {
    sound(200, 6);
  } catch (const Failure&) {
    ADD_FAILURE() << "a break is not a failure";
  } catch (...) {
    thrown = true;
  }
  // Every way out of the try block leads here. Destroying a thread that was not joined would end
  // the whole program.
  watch.join();
  EXPECT_TRUE(thrown);
  const TonesSnapshot s = tones_snapshot();
  EXPECT_EQ(s.queued, queued);
  EXPECT_FALSE(s.waiting);
  ASSERT_TRUE(s.sounding);  // the wait ended long before the tone
  // The break ends the wait alone and leaves the earlier tone sounding. More than 594 periods left
  // means that the wait took less than about a second.
  EXPECT_GT(s.periods_left, 1188u / 2);
  // The wait has taken the request and cleared it, so the same break cannot end a later wait too.
  EXPECT_FALSE(terminal::requests().break_request.load());
}

TEST_F(TonePlayer, StopCutsOffAndThePlayerStartsAgainAtTheNextTone) {
  ASSERT_EQ(sound_request(100, 6), Code::none);
  ASSERT_EQ(sound_request(200, 6), Code::none);
  tones_stop();
  TonesSnapshot s = tones_snapshot();
  EXPECT_FALSE(s.sounding);
  EXPECT_FALSE(s.waiting);
  tones_stop();  // twice is harmless
  // No call restarts the player; the next request does. With nothing left over from before the
  // stop, this tone sounds at once, with divisor 2982.
  ASSERT_EQ(sound_request(400, 36), Code::none);
  s = tones_snapshot();
  EXPECT_TRUE(s.sounding);
  EXPECT_EQ(s.divisor, 1193180 / 400);
}
