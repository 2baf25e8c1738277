// The ALSA library, loaded when the first tone is to sound, so that a
// program links without it and runs where it is missing (its tones silent,
// their timing kept). The calls the tone PCM uses, by name.
#pragma once

#include <alsa/asoundlib.h>

namespace textrt::terminal {

struct Alsa {
  decltype(&snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&snd_pcm_open) pcm_open;
  decltype(&snd_pcm_writei) pcm_writei;
  decltype(&snd_pcm_recover) pcm_recover;
  decltype(&snd_pcm_state) pcm_state;
  decltype(&snd_pcm_drop) pcm_drop;
  decltype(&snd_pcm_prepare) pcm_prepare;
  decltype(&snd_pcm_close) pcm_close;
  decltype(&snd_pcm_set_params) pcm_set_params;
  decltype(&snd_pcm_get_params) pcm_get_params;
  decltype(&snd_pcm_hw_params_sizeof) pcm_hw_params_sizeof;
  decltype(&snd_pcm_hw_params_current) pcm_hw_params_current;
  decltype(&snd_pcm_hw_params_get_rate) pcm_hw_params_get_rate;
  decltype(&snd_pcm_sw_params_sizeof) pcm_sw_params_sizeof;
  decltype(&snd_pcm_sw_params_current) pcm_sw_params_current;
  decltype(&snd_pcm_sw_params_set_start_threshold) pcm_sw_params_set_start_threshold;
  decltype(&snd_pcm_sw_params) pcm_sw_params;
};

// Loaded once, on the first call (the player thread's); nullptr when there
// is no ALSA or it lacks a call. ALSA's own error messages are silenced.
Alsa* alsa();

}  // namespace textrt::terminal
