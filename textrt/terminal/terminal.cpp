#include "textrt/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "textrt/terminal/escape_sequences.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/update_thread.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/terminal_signals.h"
#include "textrt/terminal/terminal_state.h"
#include "textrt/system/write_all.h"

namespace textrt::terminal {

Terminal current_terminal;

namespace {

using Clock = std::chrono::steady_clock;

// A terminal replies to the start-up questions within this time, or never.
constexpr auto reply_wait = std::chrono::milliseconds(250);

int open_terminal_fd() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // No controlling terminal: a terminal on a standard handle still serves.
  for (int standard : {1, 0}) {
    if (::isatty(standard) == 1) return ::fcntl(standard, F_DUPFD_CLOEXEC, 3);
  }
  return -1;
}

// Reads what the terminal sends until the replies are complete or the wait
// is over; returns the bytes read, or an empty text when there is nothing
// more to read.
std::string read_until(Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd p{.fd = current_terminal.fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[256];
    const ssize_t n = ::read(current_terminal.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
  }
}

// Asks for the cursor position, the kitty keyboard flags and the device
// attributes; every terminal answers the last, so its reply ends the wait.
// What else came is typed ahead.
StartReplies ask_terminal(std::string& typed_ahead) {
  std::string questions(esc::ask_cursor_position);
  questions += esc::ask_keyboard_flags;
  questions += esc::ask_device_attributes;
  StartReplies replies;
  if (!system::write_all(current_terminal.fd, questions)) return replies;
  const Clock::time_point deadline = Clock::now() + reply_wait;
  std::string bytes;
  bool done = false;
  while (!done) {
    const std::string more = read_until(deadline);
    if (more.empty()) break;
    bytes += more;
    done = take_start_replies(bytes, replies);
  }
  typed_ahead = bytes;
  return replies;
}

// The numbers of a cursor position reply, "row;column".
bool position_reply(std::string_view params, int& row, int& column) {
  const std::size_t semicolon = params.find(esc::separator);
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon + 1 == params.size()) return false;
  int values[2] = {0, 0};
  int which = 0;
  for (char c : params) {
    if (c == esc::separator) {
      ++which;
      continue;
    }
    if (c < '0' || c > '9' || which > 1) return false;
    values[which] = std::min(values[which] * 10 + (c - '0'), 100000);
  }
  row = values[0];
  column = values[1];
  return true;
}

// Takes one complete sequence with its final byte and parameters into
// replies; false when it is no reply of ours.
bool take_reply(char final, std::string_view params, StartReplies& replies, bool& done) {
  int row = 0;
  int column = 0;
  if (final == esc::cursor_position_reply && position_reply(params, row, column)) {
    replies.row = row;
    replies.column = column;
  } else if (final == esc::keyboard_flags_reply && params.starts_with('?')) {
    replies.kitty = true;
  } else if (final == esc::device_attributes_reply && params.starts_with('?')) {
    done = true;
  } else {
    return false;
  }
  return true;
}

// The run starts at the cursor the terminal reported; a terminal that
// speaks the kitty keyboard protocol is put in its disambiguation mode.
void use_replies(const StartReplies& replies, TerminalStart& start) {
  if (replies.row > 0) {
    start.row = std::clamp(replies.row, 1, screen_rows);
    start.column = std::clamp(replies.column, 1, screen_columns);
  }
  if (replies.kitty) {
    // A terminal that takes no more bytes is found out by the renderer's next write.
    (void)system::write_all(current_terminal.fd, esc::push_disambiguation);
    current_terminal.kitty_spoken = true;
    current_terminal.kitty = true;
  }
  start.kitty = replies.kitty;
}

// Pushes or pops the kitty disambiguation mode, where the terminal speaks
// the protocol.
void set_kitty_mode(bool pushed) {
  ScreenLock lock(screen_mutex());
  if (!current_terminal.open || !current_terminal.kitty_spoken || current_terminal.kitty == pushed) return;
  send_to_terminal(pushed ? esc::push_disambiguation : esc::pop_keyboard_flags);
  current_terminal.kitty = pushed;
  publish_restore();
}

void give_back_modes() {
  remove_restoration();
  ::tcsetattr(current_terminal.fd, TCSADRAIN, &current_terminal.saved);
  ::close(current_terminal.fd);
}

}  // namespace

TerminalStart terminal_open() {
  TerminalStart start;
  if (current_terminal.open) return start;
  const int fd = open_terminal_fd();
  if (fd < 0) return start;
  termios saved{};
  if (!enter_raw_mode(fd, saved)) {
    ::close(fd);
    return start;
  }
  current_terminal = Terminal{.open = true, .fd = fd, .saved = saved, .raw = raw_modes(saved)};
  block_terminal_signals();
  start_renderer(fd, publish_restore);
  install_restoration(fd, saved);
  use_replies(ask_terminal(start.typed_ahead), start);
  read_terminal_size();
  publish_restore();
  start_update_thread();
  start_events();
  start.opened = true;
  return start;
}

void terminal_restore() noexcept {
  if (restoration_owner()) {  // a forked child has no threads of ours
    stop_events();
    stop_update_thread();
  }
  ScreenLock lock(screen_mutex());
  if (!renderer_drawing() && !current_terminal.open) return;
  try {
    if (renderer_drawing()) {
      update_terminal();
      send_to_terminal(restore_sequence());
    }
  } catch (...) {
    // Out of memory on the way out: the modes below still come back.
  }
  if (current_terminal.open) give_back_modes();
  stop_renderer();
  current_terminal = Terminal{};
}

void terminal_keys_for_command() { set_kitty_mode(false); }
void terminal_keys_for_run() { set_kitty_mode(true); }

bool terminal_active() { return renderer_drawing(); }
int terminal_fd() { return current_terminal.open ? current_terminal.fd : -1; }

bool take_start_replies(std::string& bytes, StartReplies& replies) {
  std::string keep;
  bool done = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!std::string_view(bytes).substr(i).starts_with(esc::csi)) {
      keep += bytes[i++];
      continue;
    }
    std::size_t j = i + esc::csi.size();
    while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] < 0x40) ++j;
    if (j >= bytes.size()) {
      // Not complete yet: kept for the next read.
      keep.append(bytes, i, std::string::npos);
      break;
    }
    const char final = bytes[j];
    if (final < 0x40 || final > 0x7E) {
      // Not a sequence: the ESC was typed.
      keep += bytes[i++];
      continue;
    }
    const std::size_t params_start = i + esc::csi.size();
    const std::string_view params(bytes.data() + params_start, j - params_start);
    if (!take_reply(final, params, replies, done)) keep.append(bytes, i, j + 1 - i);
    i = j + 1;
  }
  bytes = keep;
  return done;
}

}  // namespace textrt::terminal
