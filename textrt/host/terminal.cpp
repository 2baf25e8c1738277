/*
 * Keeps a text screen in memory as character and attribute cells and brings a real terminal into
 * line with it, sending as few bytes as it can. Changes come in cell by cell or as a byte stream
 * that a small escape-sequence interpreter turns into cell writes; both mark rows dirty. A flush
 * compares the dirty rows with a record of what the terminal was last sent, collects the
 * differences in one output string and writes it. A background thread flushes changes that nobody
 * else has flushed, so a recursive lock covers model and renderer. Opening switches the terminal
 * to raw modes; restoring, process exit or a fatal signal puts the saved modes back.
 */
#include "textrt/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace textrt::host {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Code page 437

constexpr char32_t cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// UTF-8 text of the 256 codes, built once. The bytes carry no terminating null, so the length must
// go with them; no table entry needs more than three bytes.
struct Glyphs {
  char bytes[256][4];
  unsigned char length[256];
};

// Handles code points up to U+FFFF, which covers the table; there is no four-byte form. U+00E9
// gives C3 A9 (0xE9 >> 6 is 3, the low six bits are 0x29), and U+2588 gives E2 96 88.
std::size_t encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

Glyphs make_glyphs() {
  Glyphs table{};
  for (int code = 0; code < 256; ++code) {
    // 0 and 255 are blanks on the screen.
    const char32_t cp = (code == 0 || code == 255) ? U' ' : cp437_unicode[code];
    table.length[code] = static_cast<unsigned char>(encode_utf8(cp, table.bytes[code]));
  }
  return table;
}

// Built on first use. The initialisation of a function-local static is thread-safe, which matters
// because both the main thread and the flusher can draw.
const Glyphs& glyphs() {
  static const Glyphs table = make_glyphs();
  return table;
}

// The three codes that show nothing but background. The renderer treats them as equal, so
// replacing one with another sends nothing when the background stays the same.
bool blank_glyph(unsigned char ch) { return ch == 0 || ch == ' ' || ch == 255; }

// ---------------------------------------------------------------------------
// The model

Screen model;
// Index 0 is row 1. A set flag only means that the row has to be compared with the sent cells; it
// may turn out that nothing differs.
bool dirty_rows[screen_rows];
// Cell writes since the last flush, not distinct cells: writing the same cell twice counts two. It
// serves as a measure of pending work for flush_if_much_pending.
int changed_cells = 0;
std::uint64_t bell_total = 0;
CursorLook look = CursorLook::plain;

// Rows and columns count from 1 throughout, so each array access subtracts one. The writers test
// this first and silently drop positions off the screen.
bool inside(int row, int column) {
  return row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns;
}

// The model and the renderer are the main thread's, but for the flusher
// below, which draws changes no wait has drawn. Every function of this unit
// that the rest of the library calls holds the lock.
std::recursive_mutex screen_mutex;
using ScreenGuard = std::lock_guard<std::recursive_mutex>;

// Changes on the screen reach the terminal at the latest this long after
// they were made, whether or not the program waits.
constexpr auto flush_delay = std::chrono::milliseconds(20);

// What the main thread and the flusher thread share, guarded by its own mutex. Where both locks
// are needed, the screen lock is taken first; the thread lets go of this mutex before it asks for
// the screen lock, otherwise the two could deadlock.
struct Flusher {
  std::mutex mutex;
  std::condition_variable changed;
  // Null means that no flusher runs, and note_change then does nothing. Being a raw pointer, it
  // has no destructor that would terminate the process over a thread not yet joined.
  std::thread* thread = nullptr;
  bool stop = false;
  bool pending = false;  // changes since the last flush
  Clock::time_point since{};
};
Flusher flusher;
bool flush_noted = false;  // the flusher knows of the changes (screen lock)

// Called with the screen lock held. Only the first change after a flush reaches the flusher's
// mutex; later ones return at once. The delay therefore counts from the oldest unshown change, and
// a steady stream of writes cannot keep pushing it back.
void note_change() {
  if (flush_noted || flusher.thread == nullptr) return;
  flush_noted = true;
  {
    std::lock_guard lock(flusher.mutex);
    flusher.pending = true;
    flusher.since = Clock::now();
  }
  flusher.changed.notify_one();
}

// The row must already have been checked, since it is used as an index without a test.
void touch(int row, int cells) {
  dirty_rows[row - 1] = true;
  changed_cells += cells;
  note_change();
}

// ---------------------------------------------------------------------------
// The renderer

struct SentCell {
  // What the terminal shows in this position as far as its output tells. While known is false, the
  // cell compares unequal to everything and is sent again.
  unsigned char ch = 0;
  unsigned char attr = 0;
  bool known = false;
};

// The colours the terminal currently writes with. Until known is set, the next colour change sends
// a complete reset and setting instead of a difference.
struct Sgr {
  bool known = false;
  int fg = 0;
  int bg = 0;
  bool blink = false;
};

// Everything known about the terminal being drawn on. The at_ position, sgr and sent must match
// the effect of the bytes put into out: a sequence added without updating them makes later
// differences come out wrong.
struct Renderer {
  int fd = -1;
  bool active = false;      // drawing on fd
  // Separate from active, because a failed write ends the drawing while the modes still have to be
  // put back.
  bool owns_modes = false;  // fd is the terminal whose modes we changed
  termios saved{};
  bool kitty = false;
  bool region_set = false;  // the scroll region 1-24 is set on the terminal
  // Set for an attached descriptor: its size is taken as the full screen and never asked for.
  bool fixed_size = false;
  int rows = screen_rows;
  int columns = screen_columns;
  int at_row = 0;  // the terminal's cursor; 0 when not known
  int at_column = 0;
  Sgr sgr;
  CursorLook shown_look = CursorLook::plain;
  bool clear_pending = false;
  unsigned char clear_attr = 0x07;
  SentCell sent[screen_rows][screen_columns];
  std::string out;
  Clock::time_point last_flush{};
};
Renderer term;

// Attributes number colours with blue as 1 and red as 4, SGR the other way round. Colour 1 becomes
// 30 + 4 = 34, and bright colour 12 becomes 90 + sgr_order[4] = 91.
constexpr int sgr_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int fg_code(int colour) { return colour < 8 ? 30 + sgr_order[colour] : 90 + sgr_order[colour - 8]; }
int bg_code(int colour) { return 40 + sgr_order[colour & 7]; }

// For blanks only the background bits count. Two spaces with attributes 0x1E and 0x17 look the
// same, because 0x1E ^ 0x17 is 0x09 and masking with 0x70 leaves 0.
bool looks_same(const Cell& shown, const SentCell& sent) {
  if (!sent.known) return false;
  if (blank_glyph(shown.ch) && blank_glyph(sent.ch)) return ((shown.attr ^ sent.attr) & 0x70) == 0;
  return shown.ch == sent.ch && shown.attr == sent.attr;
}

// Makes the next flush send every drawn cell again. The cursor position is forgotten too, so the
// first move is an absolute one.
void forget_sent() {
  for (auto& row : term.sent) {
    for (SentCell& c : row) c = SentCell{};
  }
  for (bool& d : dirty_rows) d = true;
  term.at_row = term.at_column = 0;
}

// Asked before each drawing instead of on a signal. A failed call or a size of zero keeps the
// earlier size.
void refresh_size() {
  if (term.fixed_size) return;
  winsize ws{};
  if (::ioctl(term.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == term.rows && ws.ws_col == term.columns) return;
  term.rows = ws.ws_row;
  term.columns = ws.ws_col;
  // A terminal that changed size may have moved what it shows.
  forget_sent();
}

void emit_number(int n) { term.out += std::to_string(n); }

// Picks the shorter form where it can. From column 10 to 11 of the same row it sends ESC [ C, to
// column 14 ESC [ 4 C; otherwise an absolute position, leaving out the column when it is 1. An
// unknown position has at_row 0 and so takes the absolute form.
void move_to(int row, int column) {
  if (term.at_row == row && term.at_column == column) return;
  if (term.at_row == row && term.at_column > 0 && column > term.at_column) {
    term.out += "\x1b[";
    if (column - term.at_column > 1) emit_number(column - term.at_column);
    term.out += 'C';
  } else {
    term.out += "\x1b[";
    emit_number(row);
    if (column > 1) {
      term.out += ';';
      emit_number(column);
    }
    term.out += 'H';
  }
  term.at_row = row;
  term.at_column = column;
}

// Sends only the parameters that differ from the current colours. For a blank, foreground and
// blink are neither sent nor recorded, so a later visible character still finds the true
// difference.
void emit_sgr(unsigned char attr, bool blank) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  if (!term.sgr.known) {
    term.out += "\x1b[" + sgr_parameters(attr) + "m";
    term.sgr = Sgr{true, fg, bg, blink};
    return;
  }
  std::string parts;
  auto add = [&parts](int code) {
    if (!parts.empty()) parts += ';';
    parts += std::to_string(code);
  };
  // A blank shows its background only.
  if (!blank && blink != term.sgr.blink) add(blink ? 5 : 25);
  if (!blank && fg != term.sgr.fg) add(fg_code(fg));
  if (bg != term.sgr.bg) add(bg_code(bg));
  if (parts.empty()) return;
  term.out += "\x1b[" + parts + "m";
  if (!blank) {
    term.sgr.blink = blink;
    term.sgr.fg = fg;
  }
  term.sgr.bg = bg;
}

// The one place where a cell's character is sent. It updates the sent record and the cursor
// together with the output, and so keeps the renderer's picture of the terminal true.
void put_glyph(int row, int column, const Cell& c) {
  move_to(row, column);
  emit_sgr(c.attr, blank_glyph(c.ch));
  term.out.append(glyph_utf8(c.ch));
  term.sent[row - 1][column - 1] = SentCell{c.ch, c.attr, true};
  term.at_column = column + 1;
  // Past the terminal's last column its cursor waits to wrap: place it anew.
  if (term.at_column > term.columns) term.at_row = term.at_column = 0;
}

// A run of blanks of one background that reaches the row's end is erased
// with EL rather than written cell by cell.
int erase_blank_tail(int row, int limit) {
  // Returning limit + 1 means that there is no erased tail: with a limit of 80 the result is 81,
  // and render_row then goes through all 80 columns.
  const Cell& last = model.cells[row - 1][limit - 1];
  if (!last.drawn || !blank_glyph(last.ch)) return limit + 1;
  int tail = limit;
  while (tail > 1) {
    const Cell& c = model.cells[row - 1][tail - 2];
    if (!c.drawn || !blank_glyph(c.ch) || ((c.attr ^ last.attr) & 0x70) != 0) break;
    --tail;
  }
  // Erasing pays only when enough of the tail is out of date; with fewer than four stale cells,
  // render_row writes them singly.
  int stale = 0;
  for (int column = tail; column <= limit; ++column) {
    if (!looks_same(model.cells[row - 1][column - 1], term.sent[row - 1][column - 1])) ++stale;
  }
  if (stale < 4) return limit + 1;
  // EL fills with the current background and leaves the cursor where it is, so the colour must be
  // set first and the recorded position stays valid.
  move_to(row, tail);
  emit_sgr(last.attr, true);
  term.out += "\x1b[K";
  for (int column = tail; column <= limit; ++column) {
    term.sent[row - 1][column - 1] = SentCell{' ', model.cells[row - 1][column - 1].attr, true};
  }
  return tail;
}

// Whether a cell that is already right can be written again for the price
// of its one byte, no colour change needed.
bool cheap_to_rewrite(const Cell& c) {
  if (!c.drawn || glyph_utf8(c.ch).size() != 1 || !term.sgr.known) return false;
  const int bg = (c.attr >> 4) & 0x07;
  if (blank_glyph(c.ch)) return bg == term.sgr.bg;
  return bg == term.sgr.bg && (c.attr & 0x0F) == term.sgr.fg && ((c.attr & 0x80) != 0) == term.sgr.blink;
}

// A short gap of right cells between two to draw is written over rather
// than jumped: a space costs one byte, a cursor move three or more.
void bridge_gap(int row, int column) {
  constexpr int widest_gap = 3;
  // Bridging needs a known cursor position on this row, left of the target.
  if (term.at_row != row || term.at_column <= 0 || column <= term.at_column) return;
  if (column - term.at_column > widest_gap) return;
  // The whole gap is checked before anything is written, since one dear cell would spoil the
  // saving. With the cursor at 10 and the target at 13, cells 10 to 12 are rewritten and put_glyph
  // needs no move for 13.
  for (int c = term.at_column; c < column; ++c) {
    if (!cheap_to_rewrite(model.cells[row - 1][c - 1])) return;
  }
  for (int c = term.at_column; c < column; ++c) put_glyph(row, c, model.cells[row - 1][c - 1]);
}

// Draws the part of a row that the terminal is wide enough to show. Cells never drawn are skipped,
// so whatever the terminal showed there before stays.
void render_row(int row) {
  const int limit = std::min(screen_columns, term.columns);
  const int tail = erase_blank_tail(row, limit);
  for (int column = 1; column <= limit && column < tail; ++column) {
    const Cell& c = model.cells[row - 1][column - 1];
    if (!c.drawn || looks_same(c, term.sent[row - 1][column - 1])) continue;
    bridge_gap(row, column);
    put_glyph(row, column, c);
  }
}

// Turns the dirty rows into output in term.out without writing it to the descriptor. Without an
// active terminal it just drops the marks, so that they do not pile up.
void render_cells() {
  if (!term.active) {
    for (bool& d : dirty_rows) d = false;
    term.clear_pending = false;
    return;
  }
  const bool anything = term.clear_pending || std::find(std::begin(dirty_rows), std::end(dirty_rows), true) != std::end(dirty_rows);
  if (!anything) return;
  refresh_size();
  if (term.clear_pending) {
    // The erase fills with the current background, so the colour goes out first. Recording every
    // cell as such a blank lets the row pass send only what was drawn since the clearing.
    emit_sgr(term.clear_attr, true);
    term.out += "\x1b[2J";
    for (int row = 1; row <= std::min(screen_rows, term.rows); ++row) {
      for (int column = 1; column <= std::min(screen_columns, term.columns); ++column) {
        term.sent[row - 1][column - 1] = SentCell{' ', term.clear_attr, true};
      }
    }
    term.clear_pending = false;
  }
  const int rows = std::min(screen_rows, term.rows);
  for (int row = 1; row <= screen_rows; ++row) {
    if (!dirty_rows[row - 1]) continue;
    // Rows below the terminal's last one are not drawn, yet their mark is cleared. If the terminal
    // grows, refresh_size marks everything again.
    if (row <= rows) render_row(row);
    dirty_rows[row - 1] = false;
  }
}

// Goes on after partial writes and interruptions. False means that an unknown part of the bytes
// may already be out.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void write_out() {
  if (term.out.empty()) return;
  if (!write_all(term.fd, term.out.data(), term.out.size())) {
    // The terminal went away: the screen goes on in memory.
    term.active = false;
  }
  // Cleared after a failure as well; the text is of no use once drawing has stopped.
  term.out.clear();
}

// Sleeps until a change is noted, then until flush_delay after it. If a flush comes first, pending
// is false and the loop goes back to sleep; otherwise this thread draws.
void flusher_loop() {
  std::unique_lock lock(flusher.mutex);
  while (true) {
    flusher.changed.wait(lock, [] { return flusher.stop || flusher.pending; });
    if (flusher.stop) return;
    const Clock::time_point due = flusher.since + flush_delay;
    if (flusher.changed.wait_until(lock, due, [] { return flusher.stop || !flusher.pending; })) continue;
    // Released before the screen lock is taken, because flush takes the two in the opposite order.
    // In between, another flush may have done the work, hence the second look at flush_noted.
    lock.unlock();
    {
      ScreenGuard guard(screen_mutex);
      if (flush_noted) flush();
    }
    lock.lock();
  }
}


void start_flusher() {
  if (flusher.thread != nullptr) return;
  flusher.stop = false;
  flusher.pending = false;
  flush_noted = false;
  flusher.thread = new std::thread(flusher_loop);
}

// Must not be called with the screen lock held: the thread may be waiting for that lock, and join
// would then never return.
void stop_flusher() {
  if (flusher.thread == nullptr) return;
  {
    // Setting the flag under the mutex ensures that the thread cannot miss it between testing its
    // condition and falling asleep.
    std::lock_guard lock(flusher.mutex);
    flusher.stop = true;
  }
  flusher.changed.notify_one();
  flusher.thread->join();
  delete flusher.thread;
  flusher.thread = nullptr;
}

// Each visible shape also switches the cursor on, because it may follow the hidden state. A look
// that the terminal already has sends nothing.
void emit_look() {
  if (look == term.shown_look) return;
  switch (look) {
    case CursorLook::hidden: term.out += "\x1b[?25l"; break;
    case CursorLook::underline: term.out += "\x1b[4 q\x1b[?25h"; break;
    case CursorLook::block: term.out += "\x1b[2 q\x1b[?25h"; break;
    case CursorLook::plain: term.out += "\x1b[0 q\x1b[?25h"; break;
  }
  term.shown_look = look;
}

// After a character in the last column the model's column is one past the screen. The terminal's
// cursor is then shown on the last column.
int visible_column() { return std::min(model.column, screen_columns); }

std::string cursor_position_sequence() {
  return "\x1b[" + std::to_string(model.row) + ";" + std::to_string(visible_column()) + "H";
}

// Undoes what the renderer may have set. Resetting the scroll region moves the cursor home, so the
// position must come after it.
std::string restore_sequence() {
  std::string s;
  if (term.region_set) s += "\x1b[r";
  if (term.kitty) s += "\x1b[<u";
  s += "\x1b[0m\x1b[0 q";
  s += cursor_position_sequence();
  s += "\x1b[?25h";
  return s;
}

// ---------------------------------------------------------------------------
// Restoration on fatal signals and process exit. The handler may only make
// async-signal-safe calls: it writes a reset text prepared beforehand and
// sets the saved modes.

// SIGXFSZ and SIGPIPE are not among them: the run ignores both, so that a
// file-size limit shows as "Disk full" and output no one reads is only lost.
constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU};
constexpr std::size_t fatal_count = sizeof(fatal_signals) / sizeof(fatal_signals[0]);
struct sigaction previous_actions[fatal_count];

// Fixed storage, so that the signal handler needs no allocation. The longest text for row 24,
// column 80 is 3 + 4 + 4 + 5 + 8 + 6 = 30 bytes, well within the array.
struct RestoreText {
  char bytes[128];
  std::size_t length;
};
// Two buffers: the handler reads the one restore_current names while publish_restore fills the
// other. An index of -1 means that none is ready yet.
RestoreText restore_texts[2];
std::atomic<int> restore_current{-1};
// The handler touches the terminal only while this is not negative, so it doubles as the switch
// for the whole restoration on fatal signals.
std::atomic<int> fatal_fd{-1};
termios fatal_modes{};
// The process that opened the terminal. A forked child inherits handlers and exit hooks, and
// comparing with this keeps it from resetting its parent's terminal.
pid_t owner_pid = 0;
bool handlers_installed = false;
bool exit_hook_installed = false;

void publish_restore() {
  // Rebuilt only when something it holds has changed.
  static int published_row = -1, published_column = -1;
  static bool published_region = false, published_kitty = false;
  if (restore_current.load() >= 0 && published_row == model.row && published_column == visible_column() &&
      published_region == term.region_set && published_kitty == term.kitty) {
    return;
  }
  published_row = model.row;
  published_column = visible_column();
  published_region = term.region_set;
  published_kitty = term.kitty;
  const std::string s = restore_sequence();
  // The index is stored only after the buffer is complete. A signal arriving during the copy still
  // finds the earlier text whole.
  const int next = restore_current.load() == 0 ? 1 : 0;
  RestoreText& text = restore_texts[next];
  text.length = std::min(s.size(), sizeof text.bytes);
  std::memcpy(text.bytes, s.data(), text.length);
  restore_current.store(next);
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  const int fd = fatal_fd.load();
  if (fd >= 0 && ::getpid() == owner_pid) {
    const int which = restore_current.load();
    if (which >= 0) write_all(fd, restore_texts[which].bytes, restore_texts[which].length);
    ::tcsetattr(fd, TCSANOW, &fatal_modes);
  }
  errno = saved_errno;
  // SA_RESETHAND gave the signal its default action back: it ends the
  // process once this handler returns.
  ::raise(sig);
}

void install_alternate_stack() {
  // A stack overflow is a SIGSEGV with no stack left for the handler.
  static char memory[64 * 1024];
  stack_t old{};
  // An alternate stack that is already set up is left in place.
  if (::sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = sizeof memory;
  ::sigaltstack(&stack, nullptr);
}

// The earlier actions are saved so that remove_fatal_handlers can put them back. SA_ONSTACK makes
// use of the alternate stack, which is therefore installed first.
void install_fatal_handlers() {
  install_alternate_stack();
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (std::size_t i = 0; i < fatal_count; ++i) ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
  handlers_installed = true;
}

void remove_fatal_handlers() {
  if (!handlers_installed) return;
  for (std::size_t i = 0; i < fatal_count; ++i) ::sigaction(fatal_signals[i], &previous_actions[i], nullptr);
  handlers_installed = false;
}

// Registered with atexit. After an explicit restoration the call finds nothing left to undo and
// returns early.
void restore_at_exit() {
  if (::getpid() == owner_pid) terminal_restore();
}

// ---------------------------------------------------------------------------
// Opening the terminal

int open_terminal_fd() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // No controlling terminal: a terminal on a standard handle still serves.
  for (int standard : {1, 0}) {
    // A duplicate numbered 3 or higher, so that closing it later leaves the standard handle open.
    if (::isatty(standard) == 1) return ::fcntl(standard, F_DUPFD_CLOEXEC, 3);
  }
  return -1;
}

// Input arrives byte by byte, without echo: Ctrl+C comes as a byte instead of a signal, Ctrl+S
// does not stop the output, and Enter stays a carriage return. With OPOST off, a line feed no
// longer returns to column 1 by itself. VMIN 1 and VTIME 0 let a read wait for at least one byte.
termios raw_modes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

constexpr auto reply_wait = std::chrono::milliseconds(250);

// Asks for the cursor position, the kitty keyboard flags and the device
// attributes; every terminal answers the last, so its reply ends the wait.
StartReplies ask_terminal(std::string& typed_ahead) {
  static constexpr char queries[] = "\x1b[6n\x1b[?u\x1b[c";
  StartReplies replies;
  if (!write_all(term.fd, queries, sizeof queries - 1)) return replies;
  // One deadline for the whole exchange. Each poll gets only the time that is left, so a trickle
  // of input cannot stretch the wait.
  const Clock::time_point deadline = Clock::now() + reply_wait;
  std::string bytes;
  bool done = false;
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{term.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(term.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Complete replies are taken out of bytes, and an unfinished one stays for the next round.
    // What remains at the end was typed by the user and is handed back.
    done = take_start_replies(bytes, replies) || done;
  }
  typed_ahead = bytes;
  return replies;
}

// Accepts two numbers separated by a semicolon, such as 12;40. A missing side or a third number
// fails, and values are capped at 100000 so that a long run of digits cannot overflow.
bool position_reply(std::string_view params, int& row, int& column) {
  const std::size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon + 1 == params.size()) return false;
  int values[2] = {0, 0};
  int which = 0;
  for (char c : params) {
    if (c == ';') {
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

// ---------------------------------------------------------------------------
// The console device

enum class DeviceState { ground, escape, escape_skip, csi, string, string_escape };

// State of the escape-sequence interpreter. It lasts between calls, so a sequence or a UTF-8
// character may be split over several writes.
struct Device {
  DeviceState state = DeviceState::ground;
  std::string params;
  int utf8_left = 0;
  char32_t code_point = 0;
  // The smallest code point that needs this many bytes; anything below it is an overlong form and
  // is rejected.
  char32_t utf8_least = 0;
  int saved_row = 1;
  int saved_column = 1;
};
Device device;

// Moves down without changing the column. From the last window row, or from below it, the window
// scrolls and the cursor ends on the last window row.
void device_line_feed() {
  if (model.row >= window_rows) {
    scroll_window(model.attr);
    model.row = window_rows;
  } else {
    ++model.row;
  }
}

// Wrapping is put off: a character in the last column leaves the cursor one past it, and only the
// next character moves to a new line. A full last row thus does not scroll by itself.
void device_glyph(unsigned char ch) {
  if (model.column > screen_columns) {
    model.column = 1;
    device_line_feed();
  }
  put_char(model.row, model.column, ch);
  ++model.column;
}

// Stops are at columns 1, 9, 17 and so on. Column 1 goes to (0 / 8 + 1) * 8 + 1 = 9, column 9 to
// 17; the last column is the limit, and a tab never wraps.
void device_tab() {
  const int column = std::min(model.column, screen_columns);
  model.column = std::min(((column - 1) / 8 + 1) * 8 + 1, screen_columns);
}

int clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// Mode 0 erases from the cursor to the end, mode 1 from the start up to and including the cursor,
// modes 2 and 3 everything. The cursor stays where it is.
void erase_display(int mode) {
  const int column = std::min(model.column, screen_columns);
  if (mode == 2 || mode == 3) {
    clear_cells(model.attr);
    return;
  }
  if (mode == 0) {
    blank_cells(model.row, column, screen_columns, model.attr);
    for (int row = model.row + 1; row <= screen_rows; ++row) blank_cells(row, 1, screen_columns, model.attr);
  } else if (mode == 1) {
    for (int row = 1; row < model.row; ++row) blank_cells(row, 1, screen_columns, model.attr);
    blank_cells(model.row, 1, column, model.attr);
  }
}

void erase_line(int mode) {
  const int column = std::min(model.column, screen_columns);
  if (mode == 0) blank_cells(model.row, column, screen_columns, model.attr);
  if (mode == 1) blank_cells(model.row, 1, column, model.attr);
  if (mode == 2) blank_cells(model.row, 1, screen_columns, model.attr);
}

// Runs a complete sequence. Private ones and those with intermediate bytes are dropped, and so are
// unlisted finals, the colour sequence m among them. Parameters after the second are ignored, and
// numbers are capped at 10000 so that the arithmetic cannot overflow.
void execute_csi(char final) {
  const std::string& p = device.params;
  if (!p.empty() && (p[0] == '?' || p[0] == '<' || p[0] == '=' || p[0] == '>')) return;
  int values[2] = {0, 0};
  int which = 0;
  for (char c : p) {
    if (c == ';') {
      ++which;
    } else if (c >= '0' && c <= '9') {
      if (which < 2) values[which] = std::min(values[which] * 10 + (c - '0'), 10000);
    } else if (c != ':') {
      return;  // an intermediate byte: not one of ours
    }
  }
  // A missing or zero count moves by one. The erase commands read values[0] directly, because
  // there zero is a mode of its own.
  const int n = values[0] == 0 ? 1 : values[0];
  const int column = std::min(model.column, screen_columns);
  switch (final) {
    case 'A': model.row = std::max(1, model.row - n); break;
    case 'B': model.row = std::min(screen_rows, model.row + n); break;
    case 'C': model.column = std::min(screen_columns, column + n); break;
    case 'D': model.column = std::max(1, column - n); break;
    case 'E': model.row = std::min(screen_rows, model.row + n); model.column = 1; break;
    case 'F': model.row = std::max(1, model.row - n); model.column = 1; break;
    case 'G':
    case '`': model.column = clamp(n, 1, screen_columns); break;
    case 'd': model.row = clamp(n, 1, screen_rows); break;
    case 'H':
    case 'f':
      model.row = clamp(values[0] == 0 ? 1 : values[0], 1, screen_rows);
      model.column = clamp(values[1] == 0 ? 1 : values[1], 1, screen_columns);
      break;
    case 'J': erase_display(values[0]); break;
    case 'K': erase_line(values[0]); break;
    default: break;
  }
}

void device_byte(unsigned char b);

// The state goes back to ground first, so a plain two-byte sequence needs nothing more; only those
// that expect further bytes set another state.
void device_escape(unsigned char b) {
  device.state = DeviceState::ground;
  switch (b) {
    case '[': device.state = DeviceState::csi; device.params.clear(); break;
    case ']': case 'P': case 'X': case '^': case '_': device.state = DeviceState::string; break;
    case '(': case ')': case '*': case '+': case '-': case '.': case '/': case '#': case '%': case ' ':
      // Exactly one more byte belongs to these sequences; it is swallowed unseen.
      device.state = DeviceState::escape_skip;
      break;
    case 'D': device_line_feed(); break;
    case 'E': model.column = 1; device_line_feed(); break;
    case 'M': if (model.row > 1) --model.row; break;
    case '7': device.saved_row = model.row; device.saved_column = model.column; break;
    case '8': model.row = device.saved_row; model.column = device.saved_column; break;
    case 0x1b: device.state = DeviceState::escape; break;
    default: break;
  }
}

// Collects parameter bytes until a final byte from 0x40 to 0x7E runs the sequence. An ESC abandons
// it and begins a new one.
void device_csi(unsigned char b) {
  if (b >= 0x40 && b <= 0x7E) {
    device.state = DeviceState::ground;
    execute_csi(static_cast<char>(b));
  } else if (b >= 0x20 && b <= 0x3F) {
    // Bytes past the 64th are dropped, so an endless sequence cannot grow the string.
    if (device.params.size() < 64) device.params += static_cast<char>(b);
  } else if (b == 0x1b) {
    device.state = DeviceState::escape;
  } else if (b < 0x20) {
    // Controls inside a sequence act as they would outside it.
    device.state = DeviceState::ground;
    device_byte(b);
    device.state = DeviceState::csi;
  } else {
    device.state = DeviceState::ground;
    device_byte(b);
  }
}

// Starts a multi-byte character. C0 and C1 could only begin overlong forms, and a stray
// continuation byte begins nothing; these and the bytes above F4 show as a question mark.
void device_utf8_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) {
    device.utf8_left = 1;
    device.code_point = b & 0x1F;
    device.utf8_least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    device.utf8_left = 2;
    device.code_point = b & 0x0F;
    device.utf8_least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    device.utf8_left = 3;
    device.code_point = b & 0x07;
    device.utf8_least = 0x10000;
  } else {
    device_glyph('?');
  }
}

// Overlong forms, surrogates and values above U+10FFFF are invalid; they show as a question mark,
// like characters the table lacks. E2 98 BA adds up to 0x263A, which is code 1.
void device_utf8_end() {
  const char32_t cp = device.code_point;
  const bool valid = cp >= device.utf8_least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  const int code = valid ? cp437_from_code_point(cp) : -1;
  device_glyph(code < 0 ? '?' : static_cast<unsigned char>(code));
}

void device_ground(unsigned char b) {
  if (device.utf8_left > 0) {
    if ((b & 0xC0) == 0x80) {
      device.code_point = (device.code_point << 6) | (b & 0x3F);
      if (--device.utf8_left == 0) device_utf8_end();
      return;
    }
    // The character was cut short: it shows as one question mark, and the byte that broke it off
    // is then handled in its own right.
    device.utf8_left = 0;
    device_glyph('?');
  }
  if (b >= 0x80) {
    device_utf8_lead(b);
    return;
  }
  switch (b) {
    case 0x1b: device.state = DeviceState::escape; break;
    case '\r': model.column = 1; break;
    case '\n': device_line_feed(); break;
    case '\b': if (model.column > 1) model.column = std::min(model.column, pending_wrap_column) - 1; break;
    case 0x07: ring_bell(); break;
    case '\t': device_tab(); break;
    // Control codes without a case of their own are drawn with their table glyph, as are printable
    // characters.
    default: device_glyph(b); break;
  }
}

void device_byte(unsigned char b) {
  switch (device.state) {
    case DeviceState::ground: device_ground(b); break;
    case DeviceState::escape: device_escape(b); break;
    case DeviceState::escape_skip: device.state = DeviceState::ground; break;
    case DeviceState::csi: device_csi(b); break;
    // The content of a string sequence is discarded. BEL ends it, or ESC together with whatever
    // single byte follows.
    case DeviceState::string:
      if (b == 0x07) device.state = DeviceState::ground;
      if (b == 0x1b) device.state = DeviceState::string_escape;
      break;
    case DeviceState::string_escape: device.state = DeviceState::ground; break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string_view glyph_utf8(unsigned char code) {
  const Glyphs& table = glyphs();
  return {table.bytes[code], table.length[code]};
}

int cp437_from_code_point(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  if (code_point == 0x00A0) return 255;
  // Letters that fonts draw alike with those of the table.
  if (code_point == 0x03B2) return 0xE1;  // beta for sharp s
  if (code_point == 0x03BC) return 0xE6;  // mu for micro
  if (code_point == 0x2126) return 0xEA;  // ohm for omega
  // Finds the lowest matching code. The printable ASCII range is skipped because it was answered
  // above; -1 means that the table has no such character.
  for (int code = 1; code < 255; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    if (cp437_unicode[code] == code_point) return code;
  }
  return -1;
}

// Complete setting for an attribute, beginning with a reset so that it does not depend on earlier
// colours. 0x1E gives 0;93;44, and 0x9E adds blink: 0;5;93;44.
std::string sgr_parameters(unsigned char attr) {
  std::string s = "0;";
  if ((attr & 0x80) != 0) s += "5;";
  s += std::to_string(fg_code(attr & 0x0F));
  s += ';';
  s += std::to_string(bg_code((attr >> 4) & 0x07));
  return s;
}

// Moving the cursor does not wake the flusher; the new position reaches the terminal with the next
// flush.
void set_cursor(int row, int column) {
  ScreenGuard guard(screen_mutex);
  model.row = row;
  model.column = column;
}
void set_attr(unsigned char attr) {
  ScreenGuard guard(screen_mutex);
  model.attr = attr;
}
// Reads need no lock: only the main thread changes the model.
int cursor_row() { return model.row; }
int cursor_column() { return model.column; }
unsigned char current_attr() { return model.attr; }

const Cell& cell(int row, int column) { return model.cells[row - 1][column - 1]; }

void put_cell(int row, int column, unsigned char ch, unsigned char attr) {
  ScreenGuard guard(screen_mutex);
  if (!inside(row, column)) return;
  model.cells[row - 1][column - 1] = Cell{ch, attr, true};
  touch(row, 1);
}

// Changes the character alone; the cell keeps the attribute it has, unlike with put_cell.
void put_char(int row, int column, unsigned char ch) {
  ScreenGuard guard(screen_mutex);
  if (!inside(row, column)) return;
  Cell& c = model.cells[row - 1][column - 1];
  c.ch = ch;
  c.drawn = true;
  touch(row, 1);
}

void blank_cells(int row, int first_column, int last_column, unsigned char attr) {
  ScreenGuard guard(screen_mutex);
  // put_cell takes the lock again, which the recursive mutex allows. A range whose first column
  // lies after its last does nothing.
  for (int column = first_column; column <= last_column; ++column) put_cell(row, column, ' ', attr);
}

void clear_cells(unsigned char attr) {
  ScreenGuard guard(screen_mutex);
  for (auto& row : model.cells) {
    for (Cell& c : row) c = Cell{' ', attr, true};
  }
  for (bool& d : dirty_rows) d = true;
  changed_cells += screen_rows * screen_columns;
  note_change();
  // Lets the next drawing send one erase sequence instead of every cell. Cells written before then
  // are drawn over it.
  term.clear_pending = true;
  term.clear_attr = attr;
}

void scroll_window(unsigned char attr) {
  ScreenGuard guard(screen_mutex);
  // What changed before the scroll reaches the terminal first, so that the
  // terminal's own scroll moves the right picture.
  if (term.active) render_cells();
  // Read after render_cells, which may just have learned a new terminal size.
  const bool terminal_scrolls = term.active && term.rows >= window_rows;
  for (int row = 1; row < window_rows; ++row) {
    std::copy(std::begin(model.cells[row]), std::end(model.cells[row]), std::begin(model.cells[row - 1]));
  }
  for (Cell& c : model.cells[window_rows - 1]) c = Cell{' ', attr, true};
  // Just the new bottom row needs comparing: the terminal moves the others itself, and the sent
  // record is shifted along with them below.
  touch(window_rows, screen_columns);
  if (!term.active) return;
  if (!terminal_scrolls) {
    // Too small a terminal to scroll rows 1-24 on: everything is drawn anew.
    for (auto& row : model.cells) {
      for (Cell& c : row) c.drawn = true;
    }
    for (bool& d : dirty_rows) d = true;
    return;
  }
  if (!term.region_set) {
    term.out += "\x1b[1;24r";
    term.region_set = true;
    // Setting the region moves the terminal's cursor, so its position has to be sent anew.
    term.at_row = term.at_column = 0;
  }
  move_to(window_rows, 1);
  // ESC D moves down one line and scrolls the region when the cursor is on its last row. The
  // literal is split because D is a hex digit and would otherwise be read as part of the \x
  // escape.
  term.out += "\x1b" "D";
  for (int row = 1; row < window_rows; ++row) {
    std::copy(std::begin(term.sent[row]), std::end(term.sent[row]), std::begin(term.sent[row - 1]));
  }
  // The row the terminal scrolled in is blank in its current background.
  const SentCell blank = term.sgr.known ? SentCell{' ', static_cast<unsigned char>(term.sgr.bg << 4), true} : SentCell{};
  for (SentCell& c : term.sent[window_rows - 1]) c = blank;
}

// Starts over in memory and sends nothing. Forgetting the sent cells makes whatever is drawn next
// go out in full.
void screen_reset(int row, int column) {
  ScreenGuard guard(screen_mutex);
  model = Screen{};
  model.row = row;
  model.column = column;
  for (bool& d : dirty_rows) d = false;
  changed_cells = 0;
  bell_total = 0;
  look = CursorLook::plain;
  term.clear_pending = false;
  for (auto& r : term.sent) {
    for (SentCell& c : r) c = SentCell{};
  }
  console_reset();
}

void ring_bell() {
  ScreenGuard guard(screen_mutex);
  ++bell_total;
  if (!term.active) return;
  // The picture is brought up to date before the sound, and the bell is written at once instead of
  // waiting for the next flush.
  flush();
  term.out += '\a';
  write_out();
}

std::uint64_t bells_rung() { return bell_total; }

void set_cursor_look(CursorLook new_look) {
  ScreenGuard guard(screen_mutex);
  look = new_look;
}
CursorLook cursor_look() { return look; }

// Brings the terminal up to date in one write. Clearing flush_noted under the screen lock lets the
// next change start a new delay, and clearing pending sends the flusher back to sleep.
void flush() {
  ScreenGuard guard(screen_mutex);
  if (flush_noted) {
    flush_noted = false;
    std::lock_guard lock(flusher.mutex);
    flusher.pending = false;
  }
  // The cursor goes out of sight before drawing, and comes back after it.
  if (term.active && look == CursorLook::hidden) emit_look();
  render_cells();
  changed_cells = 0;
  term.last_flush = Clock::now();
  if (!term.active) return;
  emit_look();
  if (look != CursorLook::hidden) move_to(model.row, visible_column());
  write_out();
  if (term.owns_modes) publish_restore();
}

// For callers that write a great deal without waiting: draws after more than 4000 cell writes,
// more than 32 KiB of output or 50 ms since the last flush, and otherwise costs almost nothing.
void flush_if_much_pending() {
  ScreenGuard guard(screen_mutex);
  if (changed_cells == 0 && term.out.empty()) return;
  if (changed_cells > 4000 || term.out.size() > 32768 ||
      Clock::now() - term.last_flush > std::chrono::milliseconds(50)) {
    flush();
  }
}

TerminalStart terminal_open() {
  TerminalStart start;
  // A second call while the terminal is held changes nothing.
  if (term.owns_modes) return start;
  const int fd = open_terminal_fd();
  if (fd < 0) return start;
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return start;
  }
  const termios raw = raw_modes(saved);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    ::close(fd);
    return start;
  }
  term = Renderer{};
  term.fd = fd;
  term.active = true;
  term.owns_modes = true;
  term.saved = saved;
  term.last_flush = Clock::now();
  // The saved modes and the owner are in place before fatal_fd is set, since from then on the
  // handler may use them.
  owner_pid = ::getpid();
  fatal_modes = saved;
  fatal_fd.store(fd);
  install_fatal_handlers();
  // An atexit registration cannot be withdrawn, so it is made once, even if the terminal is opened
  // again later.
  if (!exit_hook_installed) {
    std::atexit(restore_at_exit);
    exit_hook_installed = true;
  }
  // Asked only in raw modes: the replies end without a newline, which line-wise input would hold
  // back, and they would be echoed on the screen.
  const StartReplies replies = ask_terminal(start.typed_ahead);
  if (replies.row > 0) {
    start.row = clamp(replies.row, 1, screen_rows);
    start.column = clamp(replies.column, 1, screen_columns);
  }
  if (replies.kitty) {
    // Disambiguation: Esc, Ctrl and Alt combinations come as CSI u.
    write_all(fd, "\x1b[>1u", 5);
    term.kitty = true;
  }
  start.kitty = replies.kitty;
  refresh_size();
  publish_restore();
  // Until this point changes are merely marked, because note_change returns when there is no
  // thread.
  start_flusher();
  start.opened = true;
  return start;
}

void terminal_restore() noexcept {
  if (::getpid() == owner_pid) stop_flusher();  // a forked child has no flusher thread
  ScreenGuard guard(screen_mutex);
  if (!term.active && !term.owns_modes) return;
  try {
    if (term.active) {
      flush();
      term.out += restore_sequence();
      write_out();
    }
  } catch (...) {
    // Out of memory on the way out: the modes below still come back.
  }
  // The handler is switched off first, so that a signal from here on does not use a descriptor
  // about to be closed. An attached descriptor has no modes to put back and stays open.
  if (term.owns_modes) {
    fatal_fd.store(-1);
    ::tcsetattr(term.fd, TCSADRAIN, &term.saved);
    remove_fatal_handlers();
    ::close(term.fd);
  }
  term.active = false;
  term.owns_modes = false;
  term.fd = -1;
}

bool terminal_active() { return term.active; }
int terminal_fd() { return term.owns_modes ? term.fd : -1; }

// Draws on a descriptor without touching its modes; the caller keeps ownership of it. All rows are
// marked so that the first flush sends the whole drawn screen.
void attach_renderer(int fd) {
  ScreenGuard guard(screen_mutex);
  term = Renderer{};
  term.fd = fd;
  term.active = true;
  term.fixed_size = true;
  term.last_flush = Clock::now();
  for (bool& d : dirty_rows) d = true;
}

void detach_renderer() {
  ScreenGuard guard(screen_mutex);
  // An opened terminal must go through terminal_restore; resetting here would lose its saved
  // modes.
  if (term.owns_modes) return;
  term = Renderer{};
}

// Takes the answers to the start queries out of bytes and leaves everything else in order. From x
// ESC [5;1R ESC [?62c it stores row 5 and column 1, leaves x and returns true, because the device
// attributes came.
bool take_start_replies(std::string& bytes, StartReplies& replies) {
  std::string keep;
  bool done = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      keep += bytes[i++];
      continue;
    }
    std::size_t j = i + 2;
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
    const std::string_view params(bytes.data() + i + 2, j - i - 2);
    int row = 0;
    int column = 0;
    if (final == 'R' && position_reply(params, row, column)) {
      replies.row = row;
      replies.column = column;
    } else if (final == 'u' && params.starts_with('?')) {
      replies.kitty = true;
    } else if (final == 'c' && params.starts_with('?')) {
      done = true;
    } else {
      // A complete sequence that is no answer, an arrow key for instance, belongs to the user's
      // input.
      keep.append(bytes, i, j + 1 - i);
    }
    i = j + 1;
  }
  bytes = keep;
  return done;
}

void console_write(std::string_view bytes) {
  ScreenGuard guard(screen_mutex);
  for (char c : bytes) device_byte(static_cast<unsigned char>(c));
}

// Drops a half-received sequence or character and the saved cursor position; the screen itself is
// untouched.
void console_reset() {
  ScreenGuard guard(screen_mutex);
  device = Device{};
}

}  // namespace textrt::host
