// Test hooks of the renderer: a pipe drawn on as a terminal, and the bells
// it rang. Declared here and defined by the renderer (renderer.cpp, its part
// for tests), the one unit besides the probe and the tests that includes
// this header, since only that unit holds what they reach.
#pragma once

#include <cstdint>

namespace textrt::probe {

// The renderer draws on fd as on a terminal of 80 x 25 that answered no
// question; no modes are touched.
void attach_renderer(int fd);
// Draws no more on the pipe; a terminal the run drew on stays attached.
void detach_renderer();

// The bells rung since the screen's start state.
[[nodiscard]] std::uint64_t bells_rung();

}  // namespace textrt::probe
