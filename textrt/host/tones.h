// The tone player: square waves on the ALSA default PCM, timed in periods of
// the PC timer (2048 / 1193180 s).
#pragma once

#include "textrt/text.h"

namespace textrt::host {

// Everything sound(frequency, duration) does after the call place is noted:
// its checks (code 5), its wait for the tone before and its queueing.
void sound_request(Int16 frequency, float duration);
// Waits until the player is idle (beep waits for this).
void tones_wait_idle();
// Cuts off a tone still sounding or waiting (the end of a run).
void tones_stop() noexcept;

}  // namespace textrt::host
