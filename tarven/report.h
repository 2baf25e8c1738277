// tarven: lines for standard error, written when the run has ended, so that
// none lands in the middle of the screen.
#pragma once

#include <string>

// Notes a line (without its line end) for standard error.
void note_on_standard_error(std::string line);
// Writes the lines noted, in order.
void write_noted_lines();
