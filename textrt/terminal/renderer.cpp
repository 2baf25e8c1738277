#include "textrt/terminal/renderer.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "textrt/system/cp437.h"
#include "textrt/terminal/escape_sequences.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/update_thread.h"
#include "textrt/system/write_all.h"

namespace textrt::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Much is pending when more cells than this changed, more bytes than this
// wait, or this long passed since the last update.
constexpr int many_cells = 4000;
constexpr std::size_t many_bytes = 32768;
constexpr auto long_since_update = std::chrono::milliseconds(50);

// A run of blanks that ends its row is erased when at least this many of
// its cells are not shown yet; a shorter one is written cell by cell.
constexpr int fewest_cells_to_erase = 4;

// A gap of right cells this wide or narrower between two cells to draw is
// written over rather than jumped: a space costs one byte, a move three.
constexpr int widest_gap = 3;

// What the terminal shows in a cell, as far as the renderer knows.
struct SentCell {
  unsigned char ch = 0;
  unsigned char attr = 0;
  bool known = false;
};

// The terminal's current colours.
struct Sgr {
  bool known = false;
  int fg = 0;
  int bg = 0;
  bool blink = false;
};

enum class Attachment { none, terminal, test_pipe };

struct Renderer {
  Attachment attachment = Attachment::none;
  int fd = -1;
  bool drawing = false;
  // The terminal is smaller than the screen and shows the size notice in
  // place of it.
  bool notice_shown = false;
  bool region_set = false;  // the scroll region 1-24 is set on the terminal
  int rows = screen_rows;
  int columns = screen_columns;
  int at_row = 0;  // the terminal's cursor; 0 when not known
  int at_column = 0;
  Sgr sgr{};
  CursorLook shown_look = CursorLook::plain;
  SentCell sent[screen_rows][screen_columns]{};
  std::string out{};  // bytes not yet written
  Clock::time_point last_update{};
  void (*after_update)() = nullptr;
};
Renderer renderer;
std::uint64_t bell_total = 0;

// SGR numbers its colours black, red, green, yellow, blue, magenta, cyan,
// white; the PC black, blue, green, cyan, red, magenta, brown, grey. PC
// colour n is SGR colour sgr_order[n].
constexpr int sgr_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int fg_code(int colour) {
  return colour < 8 ? esc::sgr_foreground + sgr_order[colour] : esc::sgr_bright_foreground + sgr_order[colour - 8];
}
int bg_code(int colour) { return esc::sgr_background + sgr_order[colour & 7]; }

Sgr sgr_of(unsigned char attr) {
  return Sgr{.known = true, .fg = attr & 0x0F, .bg = (attr >> 4) & 0x07, .blink = (attr & 0x80) != 0};
}

// What of a cell shows: a blank shows its background only.
enum class Shows { glyph, background_only };

Shows shows(unsigned char ch) { return system::draws_blank(ch) ? Shows::background_only : Shows::glyph; }

void emit_number(int n) { renderer.out += std::to_string(n); }

void emit_sgr_change(const std::string& parameters) {
  renderer.out += esc::csi;
  renderer.out += parameters;
  renderer.out += esc::graphic_rendition;
}

// Sends the colours of attr, only those that change what the cell shows.
void emit_sgr(unsigned char attr, Shows what) {
  const Sgr wanted = sgr_of(attr);
  Sgr& sgr = renderer.sgr;
  if (!sgr.known) {
    emit_sgr_change(sgr_parameters(attr));
    sgr = wanted;
    return;
  }
  std::string parts;
  auto add = [&parts](int code) {
    if (!parts.empty()) parts += esc::separator;
    parts += std::to_string(code);
  };
  const bool glyph = what == Shows::glyph;
  if (glyph && wanted.blink != sgr.blink) add(wanted.blink ? esc::sgr_blink : esc::sgr_blink_off);
  if (glyph && wanted.fg != sgr.fg) add(fg_code(wanted.fg));
  if (wanted.bg != sgr.bg) add(bg_code(wanted.bg));
  if (parts.empty()) return;
  emit_sgr_change(parts);
  if (glyph) {
    sgr.blink = wanted.blink;
    sgr.fg = wanted.fg;
  }
  sgr.bg = wanted.bg;
}

void move_to(int row, int column) {
  if (renderer.at_row == row && renderer.at_column == column) return;
  renderer.out += esc::csi;
  if (renderer.at_row == row && renderer.at_column > 0 && column > renderer.at_column) {
    if (column - renderer.at_column > 1) emit_number(column - renderer.at_column);
    renderer.out += esc::cursor_forward;
  } else {
    emit_number(row);
    if (column > 1) {
      renderer.out += esc::separator;
      emit_number(column);
    }
    renderer.out += esc::cursor_position;
  }
  renderer.at_row = row;
  renderer.at_column = column;
}

std::string_view cursor_shape(CursorLook look) {
  switch (look) {
    case CursorLook::underline: return esc::underline_cursor;
    case CursorLook::block: return esc::block_cursor;
    case CursorLook::plain:
    case CursorLook::hidden: break;
  }
  return esc::default_cursor;
}

void emit_look() {
  const CursorLook look = cursor_look();
  if (look == renderer.shown_look) return;
  if (look == CursorLook::hidden) {
    renderer.out += esc::hide_cursor;
  } else {
    renderer.out += cursor_shape(look);
    renderer.out += esc::show_cursor;
  }
  renderer.shown_look = look;
}

SentCell& sent(int row, int column) { return renderer.sent[row - 1][column - 1]; }

// Bits 4 to 6 of an attribute are the background; blink is bit 7.
bool same_background(unsigned char a, unsigned char b) { return ((a ^ b) & 0x70) == 0; }

// Blanks look the same when their backgrounds are.
bool looks_same(const Cell& shown, const SentCell& sent) {
  if (!sent.known) return false;
  if (system::draws_blank(shown.ch) && system::draws_blank(sent.ch)) return same_background(shown.attr, sent.attr);
  return shown.ch == sent.ch && shown.attr == sent.attr;
}

void forget_sent() {
  for (auto& row : renderer.sent) std::fill(std::begin(row), std::end(row), SentCell{});
}

// A terminal that changed size may have moved what it shows: it is drawn anew.
void forget_what_terminal_shows() {
  forget_sent();
  change_every_row();
  renderer.at_row = renderer.at_column = 0;
}

void clear_terminal(unsigned char attr);

// Nothing is known of what the terminal shows and of its state: colours,
// cursor, scroll region.
void forget_terminal_state(CursorLook shown) {
  forget_sent();
  renderer.sgr = Sgr{};
  renderer.at_row = renderer.at_column = 0;
  renderer.region_set = false;
  renderer.shown_look = shown;
}

bool too_small() { return renderer.rows < screen_rows || renderer.columns < screen_columns; }

// In place of a screen cut off without a word: what the screen needs and
// what the terminal has, on a terminal cleared in its default colours. The
// program runs on meanwhile; the screen comes back when the terminal is
// large enough again.
void show_size_notice() {
  if (renderer.region_set) renderer.out += esc::scroll_region_reset;
  renderer.out += esc::default_colours;
  renderer.out += esc::hide_cursor;
  renderer.out += esc::erase_display;
  renderer.out += esc::cursor_home;
  renderer.out += "The screen needs " + std::to_string(screen_columns) + " x " + std::to_string(screen_rows) +
                  ", this terminal is " + std::to_string(renderer.columns) + " x " + std::to_string(renderer.rows);
  forget_terminal_state(CursorLook::hidden);
  renderer.notice_shown = true;
}

// The whole screen drawn again on a terminal whose contents are lost: cells
// the program never wrote are drawn as blanks too.
void draw_anew() {
  renderer.notice_shown = false;
  mark_every_cell_drawn();
  clear_terminal(0x07);
}

// The terminal's size as it reports it; true when it changed.
bool take_terminal_size() {
  if (renderer.attachment == Attachment::test_pipe) return false;
  winsize ws{};
  if (::ioctl(renderer.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  if (ws.ws_row == renderer.rows && ws.ws_col == renderer.columns) return false;
  renderer.rows = ws.ws_row;
  renderer.columns = ws.ws_col;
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

void put_glyph(int row, int column, const Cell& c) {
  move_to(row, column);
  emit_sgr(c.attr, shows(c.ch));
  renderer.out.append(system::glyph_utf8(c.ch));
  sent(row, column) = SentCell{.ch = c.ch, .attr = c.attr, .known = true};
  renderer.at_column = column + 1;
  // Past the terminal's last column its cursor waits to wrap: place it anew.
  if (renderer.at_column > renderer.columns) renderer.at_row = renderer.at_column = 0;
}

// The first column of the run of drawn blanks of one background that ends
// at limit; limit + 1 when the last cell is none.
int blank_tail_start(int row, int limit) {
  const Cell& last = cell(row, limit);
  if (!last.drawn || !system::draws_blank(last.ch)) return limit + 1;
  int tail = limit;
  while (tail > 1) {
    const Cell& c = cell(row, tail - 1);
    if (!c.drawn || !system::draws_blank(c.ch) || !same_background(c.attr, last.attr)) break;
    --tail;
  }
  return tail;
}

// A run of blanks of one background that reaches the row's end is erased
// with EL rather than written cell by cell. Returns the first column erased,
// limit + 1 when nothing was.
int erase_blank_tail(int row, int limit) {
  const int tail = blank_tail_start(row, limit);
  int stale = 0;
  for (int column = tail; column <= limit; ++column) {
    if (!looks_same(cell(row, column), sent(row, column))) ++stale;
  }
  if (stale < fewest_cells_to_erase) return limit + 1;
  const unsigned char attr = cell(row, limit).attr;
  move_to(row, tail);
  emit_sgr(attr, Shows::background_only);
  renderer.out += esc::erase_to_row_end;
  for (int column = tail; column <= limit; ++column) {
    sent(row, column) = SentCell{.ch = ' ', .attr = cell(row, column).attr, .known = true};
  }
  return tail;
}

// Whether a cell that is already right can be written again for the price
// of its one byte, no colour change needed.
bool cheap_to_rewrite(const Cell& c) {
  const Sgr& sgr = renderer.sgr;
  if (!c.drawn || system::glyph_utf8(c.ch).size() != 1 || !sgr.known) return false;
  const Sgr wanted = sgr_of(c.attr);
  if (system::draws_blank(c.ch)) return wanted.bg == sgr.bg;
  return wanted.bg == sgr.bg && wanted.fg == sgr.fg && wanted.blink == sgr.blink;
}

// A short gap of right cells between two to draw is written over rather
// than jumped.
void bridge_gap(int row, int column) {
  const int from = renderer.at_column;
  if (renderer.at_row != row || from <= 0 || column <= from || column - from > widest_gap) return;
  for (int c = from; c < column; ++c) {
    if (!cheap_to_rewrite(cell(row, c))) return;
  }
  for (int c = from; c < column; ++c) put_glyph(row, c, cell(row, c));
}

void render_row(int row) {
  const int limit = std::min(screen_columns, renderer.columns);
  const int tail = erase_blank_tail(row, limit);
  for (int column = 1; column <= limit && column < tail; ++column) {
    const Cell& c = cell(row, column);
    if (!c.drawn || looks_same(c, sent(row, column))) continue;
    bridge_gap(row, column);
    put_glyph(row, column, c);
  }
}

void clear_terminal(unsigned char attr) {
  emit_sgr(attr, Shows::background_only);
  renderer.out += esc::erase_display;
  for (int row = 1; row <= std::min(screen_rows, renderer.rows); ++row) {
    for (int column = 1; column <= std::min(screen_columns, renderer.columns); ++column) {
      sent(row, column) = SentCell{.ch = ' ', .attr = attr, .known = true};
    }
  }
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
    clear_terminal(changed.cleared_attr);
    changed.cleared = false;
  }
  const int rows = std::min(screen_rows, renderer.rows);
  for (int row = 1; row <= screen_rows; ++row) {
    if (!changed.rows[row - 1]) continue;
    if (row <= rows) render_row(row);
    changed.rows[row - 1] = false;
  }
}

// The terminal scrolls rows 1 to 24 itself, and what it shows moves with them.
void scroll_terminal_window() {
  if (!renderer.region_set) {
    renderer.out += esc::scroll_region_window;
    renderer.region_set = true;
    renderer.at_row = renderer.at_column = 0;
  }
  move_to(window_rows, 1);
  renderer.out += esc::index_down;
  for (int row = 1; row < window_rows; ++row) {
    std::copy(std::begin(renderer.sent[row]), std::end(renderer.sent[row]), std::begin(renderer.sent[row - 1]));
  }
  // The row the terminal scrolled in is blank in its current background.
  const Sgr& sgr = renderer.sgr;
  const SentCell blank =
      sgr.known ? SentCell{.ch = ' ', .attr = static_cast<unsigned char>(sgr.bg << 4), .known = true} : SentCell{};
  SentCell (&bottom)[screen_columns] = renderer.sent[window_rows - 1];
  std::fill(std::begin(bottom), std::end(bottom), blank);
}

void write_out() {
  if (renderer.out.empty()) return;
  if (!system::write_all(renderer.fd, renderer.out)) {
    // The terminal went away: the screen goes on in memory.
    renderer.drawing = false;
  }
  renderer.out.clear();
}

bool much_pending() {
  return changes().cells > many_cells || renderer.out.size() > many_bytes ||
         Clock::now() - renderer.last_update > long_since_update;
}

}  // namespace

std::string sgr_parameters(unsigned char attr) {
  std::string s = std::to_string(esc::sgr_reset) + esc::separator;
  if ((attr & 0x80) != 0) s += std::to_string(esc::sgr_blink) + esc::separator;
  s += std::to_string(fg_code(attr & 0x0F));
  s += esc::separator;
  s += std::to_string(bg_code((attr >> 4) & 0x07));
  return s;
}

void update_terminal() {
  ScreenLock lock(screen_mutex());
  update_being_made();
  // The cursor goes out of sight before drawing, and comes back after it.
  if (renderer.drawing && !too_small() && cursor_look() == CursorLook::hidden) emit_look();
  render_cells();
  changes().cells = 0;
  renderer.last_update = Clock::now();
  if (!renderer.drawing) return;
  if (!too_small()) {
    emit_look();
    if (cursor_look() != CursorLook::hidden) move_to(cursor_row(), visible_cursor_column());
  }
  write_out();
  if (renderer.after_update != nullptr) renderer.after_update();
}

void update_terminal_if_much_pending() {
  ScreenLock lock(screen_mutex());
  if (changes().cells == 0 && renderer.out.empty()) return;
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
  if (renderer.drawing && !too_small()) scroll_terminal_window();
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

std::uint64_t bells_rung() { return bell_total; }

void screen_reset(int row, int column) {
  ScreenLock lock(screen_mutex());
  reset_cells(row, column);
  bell_total = 0;
  forget_sent();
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
  forget_terminal_state(CursorLook::plain);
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

int terminal_rows() { return renderer.rows; }

bool renderer_drawing() { return renderer.drawing; }
bool scroll_region_set() { return renderer.region_set; }

void send_to_terminal(std::string_view bytes) {
  ScreenLock lock(screen_mutex());
  renderer.out += bytes;
  write_out();
}

void attach_renderer(int fd) {
  ScreenLock lock(screen_mutex());
  renderer = Renderer{.attachment = Attachment::test_pipe, .fd = fd, .drawing = true, .last_update = Clock::now()};
  changes().cleared = false;
  change_every_row();
}

void detach_renderer() {
  ScreenLock lock(screen_mutex());
  if (renderer.attachment == Attachment::terminal) return;
  renderer = Renderer{};
  changes().cleared = false;
}

}  // namespace textrt::terminal
