// The update thread: draws the changes on the screen that no wait has drawn
// within 20 ms, so that the terminal follows a program that never waits.
#pragma once

namespace textrt::terminal {

// Started and stopped by the terminal unit, around the run on a terminal.
void start_update_thread();
void stop_update_thread();

// Called by the renderer under the screen lock as it brings the terminal up
// to date: the changes the thread was told of are being drawn.
void update_being_made();

}  // namespace textrt::terminal
