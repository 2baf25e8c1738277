// The PCM the tones sound on: ALSA's default playback device, 16-bit mono,
// written without blocking. Used by the tone player's thread alone.
#pragma once

#include <cstdint>

typedef struct _snd_pcm snd_pcm_t;

namespace textrt::terminal {

struct Alsa;

class TonePcm {
 public:
  // The sample rate asked for; the device may give another (rate()).
  static constexpr unsigned wanted_rate = 48000;

  // False where there is no ALSA or no device: the tones go on silently.
  bool open();
  bool is_open() const { return pcm_ != nullptr; }
  std::int64_t rate() const { return rate_; }

  // Hands over samples; returns how many the PCM took. A PCM that fails
  // for good is closed and the tones go on silently.
  std::int64_t write(const std::int16_t* samples, std::int64_t count);
  // Drops what the PCM holds and makes it ready for more.
  void drop();
  void close();

 private:
  bool configure();

  Alsa* api_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;
  std::int64_t rate_ = wanted_rate;
};

}  // namespace textrt::terminal
