/*
 * Makes the tone calls return at once, with no sound.
 */
#include "textrt/host/tones.h"

namespace textrt::host {

void sound_request(Int16, float) {}
void tones_wait_idle() {}
void tones_stop() noexcept {}

}  // namespace textrt::host
