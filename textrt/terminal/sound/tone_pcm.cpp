/*
 * Plays 16-bit mono samples through the function table from alsa(). A non-null pcm_ marks the
 * device as open; open() sets it, and close() or a lost device clears it. write() does not test
 * it, so it needs a successful open() first, while drop() and close() do nothing on a closed PCM.
 */
#include "textrt/terminal/sound/tone_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <vector>

#include "textrt/terminal/sound/alsa_loader.h"

namespace textrt::terminal {

bool TonePcm::open() {
  api_ = alsa();
  if (api_ == nullptr) return false;
  if (api_->pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    pcm_ = nullptr;
    return false;
  }
  // close() clears pcm_, so the return below reports a failed configure() as well.
  if (!configure()) close();
  return pcm_ != nullptr;
}

std::int64_t TonePcm::write(const std::int16_t* samples, std::int64_t count) {
  // After an error such as an underrun, pcm_recover readies the PCM and the same samples are
  // offered once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const snd_pcm_sframes_t n = api_->pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(count));
    if (n >= 0) return n;
    // The buffer is full: nothing was taken and nothing needs recovery.
    if (n == -EAGAIN) return 0;
    if (api_->pcm_recover(pcm_, static_cast<int>(n), 1) < 0) break;
  }
  if (api_->pcm_state(pcm_) == SND_PCM_STATE_DISCONNECTED) close();
  return 0;
}

void TonePcm::drop() {
  if (pcm_ == nullptr) return;
  api_->pcm_drop(pcm_);
  // pcm_drop leaves the PCM stopped; it must be prepared before it accepts samples again.
  api_->pcm_prepare(pcm_);
}

void TonePcm::close() {
  if (pcm_ == nullptr) return;
  api_->pcm_drop(pcm_);
  api_->pcm_close(pcm_);
  pcm_ = nullptr;
}

bool TonePcm::configure() {
  if (api_->pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, wanted_rate, 1, 120000) < 0)
    return false;
  // The size of ALSA's opaque structure is known only to the loaded library.
  std::vector<unsigned char> hw_room(api_->pcm_hw_params_sizeof());
  auto* hw = reinterpret_cast<snd_pcm_hw_params_t*>(hw_room.data());
  unsigned rate = 0;
  int dir = 0;
  if (api_->pcm_hw_params_current(pcm_, hw) < 0 || api_->pcm_hw_params_get_rate(hw, &rate, &dir) < 0 || rate == 0)
    return false;
  rate_ = rate;
  // Start playing as soon as one period is there, not when the buffer is
  // full: the player only ever writes a little ahead.
  snd_pcm_uframes_t buffer_size = 0;
  snd_pcm_uframes_t period_size = 0;
  std::vector<unsigned char> sw_room(api_->pcm_sw_params_sizeof());
  auto* sw = reinterpret_cast<snd_pcm_sw_params_t*>(sw_room.data());
  // A failure here is not fatal: the PCM keeps its start threshold and still counts as configured.
  if (api_->pcm_get_params(pcm_, &buffer_size, &period_size) == 0 && api_->pcm_sw_params_current(pcm_, sw) == 0 &&
      api_->pcm_sw_params_set_start_threshold(pcm_, sw, std::max<snd_pcm_uframes_t>(period_size, 1)) == 0)
    api_->pcm_sw_params(pcm_, sw);
  return true;
}

}  // namespace textrt::terminal
