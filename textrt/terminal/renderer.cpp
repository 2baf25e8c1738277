#include "textrt/terminal/renderer.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>

#include "textrt/terminal/drawing/terminal_picture.h"
#include "textrt/terminal/escape_sequences.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/update_thread.h"
#include "textrt/system/write_all.h"
#include "textrt/probe/renderer_probe.h"

namespace textrt::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Much is pending when more cells than this changed, more bytes than this
// wait, or this long passed since the last update.
constexpr int many_cells = 4000;
constexpr std::size_t many_bytes = 32768;
constexpr auto long_since_update = std::chrono::milliseconds(50);

enum class Attachment { none, terminal, test_pipe };

struct Renderer {
  Attachment attachment = Attachment::none;
  int fd = -1;
  bool drawing = false;
  // The terminal is smaller than the screen and shows the size notice in
  // place of it.
  bool notice_shown = false;
  TerminalPicture picture{};
  Clock::time_point last_update{};
  void (*after_update)() = nullptr;
};
Renderer renderer;
std::uint64_t bell_total = 0;

// A terminal that changed size may have moved what it shows: it is drawn anew.
void forget_what_terminal_shows() {
  TerminalPicture& p = renderer.picture;
  p.forget_cells();
  change_every_row();
  p.at_row = p.at_column = 0;
}

bool too_small() { return renderer.picture.rows < screen_rows || renderer.picture.columns < screen_columns; }

// In place of a screen cut off without a word: what the screen needs and
// what the terminal has, on a terminal cleared in its default colours. The
// program runs on meanwhile; the screen comes back when the terminal is
// large enough again.
void show_size_notice() {
  TerminalPicture& p = renderer.picture;
  if (p.region_set) p.out += esc::scroll_region_reset;
  p.out += esc::default_colours;
  p.out += esc::hide_cursor;
  p.out += esc::erase_display;
  p.out += esc::cursor_home;
  p.out += "The screen needs " + std::to_string(screen_columns) + " x " + std::to_string(screen_rows) +
           ", this terminal is " + std::to_string(p.columns) + " x " + std::to_string(p.rows);
  p.forget_state(CursorLook::hidden);
  renderer.notice_shown = true;
}

// The whole screen drawn again on a terminal whose contents are lost: cells
// the program never wrote are drawn as blanks too.
void draw_anew() {
  renderer.notice_shown = false;
  mark_every_cell_drawn();
  renderer.picture.clear_terminal(0x07);
}

// The terminal's size as it reports it; true when it changed.
bool take_terminal_size() {
  if (renderer.attachment == Attachment::test_pipe) return false;
  winsize ws{};
  if (::ioctl(renderer.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  if (ws.ws_row == renderer.picture.rows && ws.ws_col == renderer.picture.columns) return false;
  renderer.picture.rows = ws.ws_row;
  renderer.picture.columns = ws.ws_col;
  return true;
}

// A terminal of a new size: the notice while it is too small, the whole
// screen when it has grown large enough, and otherwise every row drawn anew,
// since the terminal may have moved what it shows.
void size_changed() {
  if (too_small()) return show_size_notice();
  if (renderer.notice_shown) return draw_anew();
  forget_what_terminal_shows();
}

bool anything_changed(const Changes& changed) {
  return changed.cleared || std::find(std::begin(changed.rows), std::end(changed.rows), true) != std::end(changed.rows);
}

void render_cells() {
  Changes& changed = changes();
  if (!renderer.drawing) {
    std::fill(std::begin(changed.rows), std::end(changed.rows), false);
    changed.cleared = false;
    return;
  }
  if (!anything_changed(changed)) return;
  read_terminal_size();
  if (too_small()) {
    // The notice stands in for the screen; it is drawn whole once the
    // terminal is large enough.
    std::fill(std::begin(changed.rows), std::end(changed.rows), false);
    changed.cleared = false;
    return;
  }
  if (changed.cleared) {
    renderer.picture.clear_terminal(changed.cleared_attr);
    changed.cleared = false;
  }
  const int rows = std::min(screen_rows, renderer.picture.rows);
  for (int row = 1; row <= screen_rows; ++row) {
    if (!changed.rows[row - 1]) continue;
    if (row <= rows) renderer.picture.render_row(row);
    changed.rows[row - 1] = false;
  }
}

void write_out() {
  if (renderer.picture.out.empty()) return;
  if (!system::write_all(renderer.fd, renderer.picture.out)) {
    // The terminal went away: the screen goes on in memory.
    renderer.drawing = false;
  }
  renderer.picture.out.clear();
}

bool much_pending() {
  return changes().cells > many_cells || renderer.picture.out.size() > many_bytes ||
         Clock::now() - renderer.last_update > long_since_update;
}

}  // namespace

void update_terminal() {
  ScreenLock lock(screen_mutex());
  update_being_made();
  // The cursor goes out of sight before drawing, and comes back after it.
  if (renderer.drawing && !too_small() && cursor_look() == CursorLook::hidden) renderer.picture.show_look();
  render_cells();
  changes().cells = 0;
  renderer.last_update = Clock::now();
  if (!renderer.drawing) return;
  if (!too_small()) {
    renderer.picture.show_look();
    if (cursor_look() != CursorLook::hidden) renderer.picture.move_to(cursor_row(), visible_cursor_column());
  }
  write_out();
  if (renderer.after_update != nullptr) renderer.after_update();
}

void update_terminal_if_much_pending() {
  ScreenLock lock(screen_mutex());
  if (changes().cells == 0 && renderer.picture.out.empty()) return;
  if (much_pending()) update_terminal();
}

void scroll_window(unsigned char attr) {
  ScreenLock lock(screen_mutex());
  // What changed before the scroll reaches the terminal first, so that the
  // terminal's own scroll moves the right picture.
  if (renderer.drawing) render_cells();
  move_window_up(attr);
  // A terminal too small for the screen shows the notice: the screen is
  // drawn whole when it has grown.
  if (renderer.drawing && !too_small()) renderer.picture.scroll_window();
}

void scroll_rows(int top, int bottom, unsigned char attr, int left, int right) {
  if (top == 1 && bottom == window_rows && left == 1 && right == screen_columns) return scroll_window(attr);
  ScreenLock lock(screen_mutex());
  move_rows_up(top, bottom, attr, left, right);
}

void ring_bell() {
  ScreenLock lock(screen_mutex());
  ++bell_total;
  if (!renderer.drawing) return;
  update_terminal();
  send_to_terminal(esc::bell);
}

void screen_reset(int row, int column) {
  ScreenLock lock(screen_mutex());
  reset_cells(row, column);
  bell_total = 0;
  renderer.picture.forget_cells();
}

void start_renderer(int fd, void (*after_update)()) {
  ScreenLock lock(screen_mutex());
  renderer = Renderer{.attachment = Attachment::terminal,
                      .fd = fd,
                      .drawing = true,
                      .last_update = Clock::now(),
                      .after_update = after_update};
  changes().cleared = false;
}

void read_terminal_size() {
  ScreenLock lock(screen_mutex());
  if (!renderer.drawing || !take_terminal_size()) return;
  size_changed();
  write_out();
}

void terminal_size_changed() {
  ScreenLock lock(screen_mutex());
  read_terminal_size();
  update_terminal();
}

void terminal_given_back() {
  ScreenLock lock(screen_mutex());
  renderer.picture.forget_state(CursorLook::plain);
}

void draw_whole_screen() {
  ScreenLock lock(screen_mutex());
  if (!renderer.drawing) return;
  (void)take_terminal_size();
  if (too_small()) {
    show_size_notice();
  } else {
    draw_anew();
  }
  update_terminal();
}

void stop_renderer() {
  ScreenLock lock(screen_mutex());
  renderer.drawing = false;
  renderer.attachment = Attachment::none;
  renderer.fd = -1;
  renderer.after_update = nullptr;
}

int terminal_rows() { return renderer.picture.rows; }

bool renderer_drawing() { return renderer.drawing; }
bool scroll_region_set() { return renderer.picture.region_set; }

void send_to_terminal(std::string_view bytes) {
  ScreenLock lock(screen_mutex());
  renderer.picture.out += bytes;
  write_out();
}

}  // namespace textrt::terminal

// For tests (textrt/probe/renderer_probe.h): a pipe drawn on as a terminal.
namespace textrt::probe {

void attach_renderer(int fd) {
  using namespace terminal;
  ScreenLock lock(screen_mutex());
  renderer = Renderer{.attachment = Attachment::test_pipe, .fd = fd, .drawing = true, .last_update = Clock::now()};
  changes().cleared = false;
  change_every_row();
}

void detach_renderer() {
  using namespace terminal;
  ScreenLock lock(screen_mutex());
  if (renderer.attachment == Attachment::terminal) return;
  renderer = Renderer{};
  changes().cleared = false;
}

std::uint64_t bells_rung() { return terminal::bell_total; }

}  // namespace textrt::probe
