// What reaches the PCM, captured by an ALSA file PCM in a run of its own
// (tests/programs/tones_child): the tones' lengths and pitches, a tone cut
// off, and the timing kept where there is no sound, no PCM or no ALSA
// library.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "textrt/terminal/tones.h"
#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;
using namespace textrt::terminal::tone_rules;

namespace {

constexpr double period_seconds = 2048.0 / 1193180.0;

}  // namespace

namespace {

struct Capture {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Reads a WAV file of 16-bit samples; a data size left unwritten counts as
// the rest of the file.
bool read_wav(const std::string& path, Capture& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = little(bytes, at + 4, 4);
    at += 8;
    if (id == "fmt " && at + 16 <= bytes.size()) {
      out.channels = static_cast<int>(little(bytes, at + 2, 2));
      out.rate = static_cast<int>(little(bytes, at + 4, 4));
      out.bits = static_cast<int>(little(bytes, at + 14, 2));
    } else if (id == "data") {
      if (size == 0 || at + size > bytes.size()) size = bytes.size() - at;
      for (std::size_t i = 0; i + 1 < size; i += 2)
        out.samples.push_back(static_cast<std::int16_t>(little(bytes, at + i, 2)));
      return true;
    }
    at += size + (size & 1);
  }
  return false;
}

struct SampleRun {
  bool sounding;
  std::size_t start;
  std::size_t length;
};

// The stretches of non-zero and of zero samples, in order.
std::vector<SampleRun> runs_of(const std::vector<std::int16_t>& samples) {
  std::vector<SampleRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool sounding = samples[i] != 0;
    if (runs.empty() || runs.back().sounding != sounding) runs.push_back({sounding, i, 0});
    ++runs.back().length;
  }
  return runs;
}

// The frequency of a run by its zero crossings: half cycles between the
// first and the last crossing.
double crossing_hertz(const std::vector<std::int16_t>& samples, const SampleRun& run, int rate) {
  std::size_t first = 0;
  std::size_t last = 0;
  int crossings = 0;
  for (std::size_t i = run.start + 1; i < run.start + run.length; ++i) {
    if ((samples[i] > 0) == (samples[i - 1] > 0)) continue;
    if (crossings++ == 0) first = i;
    last = i;
  }
  if (crossings < 3) return 0;
  return (crossings - 1) / 2.0 / (static_cast<double>(last - first) / rate);
}

double expected_samples(int periods, int rate) { return periods * period_seconds * rate; }

// Runs the tone child with HOME set to `home`, and TEXTRT_SOUND as given
// (unset when empty).
ChildResult run_tone_child(const std::string& scenario, const std::string& home, const std::string& sound) {
  const std::string program = std::string(TEXTRT_TEST_PROGRAMS) + "/tones_child";
  return run_captured({
      .argv = {program, scenario},
      .environment = {{"HOME", home}, {"TEXTRT_SOUND", sound.empty() ? std::nullopt : std::optional(sound)}},
      .errors = ChildErrors::with_output,  // ALSA would complain on standard error
  });
}

long elapsed_us(const std::string& output) {
  const std::size_t at = output.find("elapsed_us ");
  return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 11);
}

class ToneCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(home_ + "/.asoundrc")
        << "pcm.!default { type file slave.pcm \"null\" file \"" << wav_ << "\" format \"wav\" }\n";
  }

  // Runs a scenario with sound on and reads what it played.
  Capture play(const std::string& scenario, ChildResult* run = nullptr) {
    const ChildResult result = run_tone_child(scenario, home_, "");
    EXPECT_EQ(result.status, 0) << result.output;
    if (run != nullptr) *run = result;
    Capture capture;
    EXPECT_TRUE(read_wav(wav_, capture)) << wav_;
    EXPECT_EQ(capture.channels, 1);
    EXPECT_EQ(capture.bits, 16);
    EXPECT_GT(capture.rate, 0);
    return capture;
  }

  const ScratchFolder home_folder_{"textrt-tones"};
  const std::string home_ = home_folder_.path();
  const std::string wav_ = home_ + "/out.wav";
};

}  // namespace

TEST_F(ToneCapture, TwoTonesHaveTheirLengthsAndPitches) {
  const Capture c = play("two_tones");  // 100 Hz, silence, 800 Hz: 198, 66 and 198 periods
  const std::vector<SampleRun> runs = runs_of(c.samples);
  ASSERT_EQ(runs.size(), 3u);
  const std::pair<int, Int16> tones[] = {{198, 100}, {66, 0}, {198, 800}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto [periods, frequency] = tones[i];
    EXPECT_EQ(runs[i].sounding, frequency != 0) << i;
    EXPECT_NEAR(static_cast<double>(runs[i].length), expected_samples(periods, c.rate), 3.0) << i;
    if (frequency == 0) continue;
    const double pitch = 1193180.0 / (1193180 / frequency);
    EXPECT_NEAR(crossing_hertz(c.samples, runs[i], c.rate), pitch, pitch / 100) << i;
  }
  EXPECT_NEAR(static_cast<double>(c.samples.size()), expected_samples(462, c.rate), 3.0);
}

TEST_F(ToneCapture, EndOfRunCutsOffTheSoundingTone) {
  const Capture c = play("cut_off");  // 100 Hz, a silent unit, then 800 Hz for 1188 periods
  const std::vector<SampleRun> runs = runs_of(c.samples);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_NEAR(static_cast<double>(runs[0].length), expected_samples(198, c.rate), 3.0);
  EXPECT_FALSE(runs[1].sounding);
  const std::size_t after_silence = runs[1].start + expected_samples(33, c.rate) + 0.5;
  ASSERT_GE(c.samples.size() + 3, after_silence);
  const double last_tone = static_cast<double>(c.samples.size()) - static_cast<double>(after_silence);
  EXPECT_GT(last_tone, 0.0);  // it had begun
  EXPECT_LT(last_tone, expected_samples(1188, c.rate) / 4);
}

TEST_F(ToneCapture, ZeroDurationCutsOffTheSoundingTone) {
  // 1188 periods of 100 Hz silenced after 0.1 s, then a silent 66 and 99 periods of 800 Hz.
  const Capture c = play("silenced");
  const std::vector<SampleRun> runs = runs_of(c.samples);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_GT(runs[0].length, 0u);
  EXPECT_LT(static_cast<double>(runs[0].length), expected_samples(594, c.rate) / 2);
  EXPECT_NEAR(static_cast<double>(runs[1].length), expected_samples(66, c.rate), 3.0);
  EXPECT_NEAR(static_cast<double>(runs[2].length), expected_samples(99, c.rate), 3.0);
  EXPECT_NEAR(crossing_hertz(c.samples, runs[2], c.rate), 1193180.0 / 1491, 8.0);
}

TEST_F(ToneCapture, SoundOffPlaysNothingAndKeepsTheTiming) {
  const ChildResult run = run_tone_child("two_tones", home_, "off");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(std::filesystem::exists(wav_));
  const long us = elapsed_us(run.output);
  EXPECT_GE(us, std::chrono::duration_cast<std::chrono::microseconds>(length_of(462)).count() - 1) << run.output;
}

TEST_F(ToneCapture, WithoutAnyPcmTheTimingIsKept) {
  // A default PCM that cannot open: tones go on silently, and ALSA says nothing.
  std::ofstream(home_ + "/.asoundrc", std::ios::trunc) << "pcm.!default { type hw card 97 }\n";
  const ChildResult run = run_tone_child("two_tones", home_, "");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("ALSA"), std::string::npos) << run.output;
  EXPECT_GE(elapsed_us(run.output), std::chrono::duration_cast<std::chrono::microseconds>(length_of(462)).count() - 1);
}

TEST_F(ToneCapture, WithoutTheAlsaLibraryTheTimingIsKept) {
  // ALSA is loaded when the first tone sounds: a libasound.so.2 that is
  // not ALSA (an empty library found first) counts as none, and the run
  // plays nothing and keeps the timing.
  const std::string lib = home_ + "/lib";
  std::filesystem::create_directory(lib);
  const ChildResult built =
      run_captured(Child{.argv = {"cc", "-shared", "-o", lib + "/libasound.so.2", "-x", "c", "/dev/null"}});
  ASSERT_EQ(built.status, 0) << built.errors;
  const std::string program = std::string(TEXTRT_TEST_PROGRAMS) + "/tones_child";
  const ChildResult run = run_captured({
      .argv = {program, "two_tones"},
      .environment = {{"HOME", home_}, {"TEXTRT_SOUND", std::nullopt}, {"LD_LIBRARY_PATH", lib}},
      .errors = ChildErrors::with_output,
  });
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(std::filesystem::exists(wav_)) << "nothing played";
  EXPECT_GE(elapsed_us(run.output), std::chrono::duration_cast<std::chrono::microseconds>(length_of(462)).count() - 1)
      << run.output;
}

TEST_F(ToneCapture, BeepWaitsForTheSoundingTone) {
  ChildResult run;
  const Capture c = play("beep", &run);
  EXPECT_NE(run.output.find("\asounding after beep: 0"), std::string::npos) << run.output;
  EXPECT_GE(elapsed_us(run.output), std::chrono::duration_cast<std::chrono::microseconds>(length_of(198)).count() - 1);
  EXPECT_NEAR(static_cast<double>(c.samples.size()), expected_samples(198, c.rate), 3.0);
}

TEST_F(ToneCapture, BreakDuringTheWaitEndsTheRunAndCutsOffTheTone) {
  ChildResult run;
  const Capture c = play("break_wait", &run);  // 1188 periods of 100 Hz, a break after 50 ms
  EXPECT_NE(run.output.find("*Break*"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("not reached"), std::string::npos) << run.output;
  EXPECT_LT(static_cast<double>(c.samples.size()), expected_samples(1188, c.rate) / 4);
}

TEST_F(ToneCapture, RunWithoutAnyToneEndsAndOpensNoPcm) {
  const ChildResult run = run_tone_child("nothing", home_, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("no tone"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(wav_));
}
