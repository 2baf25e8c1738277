/*
 * Derives raw mode from a terminal's saved modes, applies it, and compares two sets of modes.
 */
#include "textrt/terminal/terminal_state.h"

#include <algorithm>
#include <iterator>

namespace textrt::terminal {

termios raw_modes(const termios& saved) {
  // Starting from a copy keeps the settings not named here, such as the line speed.
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE masks the whole size field, so it is cleared before CS8 is set.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read waits for at least one byte, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool enter_raw_mode(int fd, termios& saved) {
  if (::tcgetattr(fd, &saved) != 0) return false;
  const termios raw = raw_modes(saved);
  return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}


bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

}  // namespace textrt::terminal
