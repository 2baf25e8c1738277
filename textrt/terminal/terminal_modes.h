// The terminal's modes for the run: raw mode, and whether two sets of modes
// are the same.
#pragma once

#include <termios.h>

namespace textrt::terminal {

// Raw mode: no echo, no line editing, no signals from keys, no flow
// control, no CR/LF translation, eight-bit bytes one at a time.
[[nodiscard]] termios raw_modes(const termios& saved);
// Saves the modes of fd into saved and sets raw mode; false when either fails.
[[nodiscard]] bool enter_raw_mode(int fd, termios& saved);
[[nodiscard]] bool same_modes(const termios& a, const termios& b);

}  // namespace textrt::terminal
