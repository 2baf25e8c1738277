#include "textrt/terminal/console_device.h"

#include <algorithm>
#include <string>

#include "textrt/system/cp437.h"
#include "textrt/system/utf8.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/screen_cells.h"

namespace textrt::terminal {
namespace {

constexpr unsigned char escape = 0x1b;
constexpr unsigned char bell = 0x07;
// Bytes kept of one sequence's parameters; the rest are dropped.
constexpr std::size_t longest_parameters = 64;
// Numbers of a sequence are taken up to this value.
constexpr int largest_number = 10000;

enum class DeviceState {
  ground,         // text
  escape,         // after ESC
  escape_skip,    // after ESC and an intermediate byte: one more byte ends it
  csi,            // inside ESC [ ... final
  string,         // inside OSC, DCS, SOS, PM or APC, ended by BEL or ESC \ .
  string_escape,  // ESC inside such a string
};

struct Device {
  DeviceState state = DeviceState::ground;
  std::string params;
  system::Utf8Reader utf8;
  int saved_row = 1;
  int saved_column = 1;
};
Device device;

int clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

void line_feed() {
  if (cursor_row() >= window_rows) {
    scroll_window(current_attr());
    set_cursor(window_rows, cursor_column());
  } else {
    set_cursor(cursor_row() + 1, cursor_column());
  }
}

void draw_glyph(unsigned char ch) {
  if (cursor_column() > screen_columns) {
    set_cursor(cursor_row(), 1);
    line_feed();
  }
  put_char(cursor_row(), cursor_column(), ch);
  set_cursor(cursor_row(), cursor_column() + 1);
}

void backspace() {
  const int column = cursor_column();
  if (column > 1) set_cursor(cursor_row(), std::min(column, pending_wrap_column) - 1);
}

void tab() {
  const int column = visible_cursor_column();
  set_cursor(cursor_row(), std::min(((column - 1) / 8 + 1) * 8 + 1, screen_columns));
}

// ED: 0 from the cursor to the end of the screen, 1 from its start to the
// cursor, 2 and 3 all of it.
void erase_display(int mode) {
  const int row = cursor_row();
  const int column = visible_cursor_column();
  const unsigned char attr = current_attr();
  if (mode == 2 || mode == 3) {
    clear_cells(attr);
  } else if (mode == 0) {
    blank_cells(row, column, screen_columns, attr);
    for (int r = row + 1; r <= screen_rows; ++r) blank_cells(r, 1, screen_columns, attr);
  } else if (mode == 1) {
    for (int r = 1; r < row; ++r) blank_cells(r, 1, screen_columns, attr);
    blank_cells(row, 1, column, attr);
  }
}

// EL: 0 from the cursor to the end of its row, 1 from the row's start to
// the cursor, 2 the whole row.
void erase_line(int mode) {
  const int row = cursor_row();
  const int column = visible_cursor_column();
  const unsigned char attr = current_attr();
  if (mode == 0) blank_cells(row, column, screen_columns, attr);
  if (mode == 1) blank_cells(row, 1, column, attr);
  if (mode == 2) blank_cells(row, 1, screen_columns, attr);
}

// The first two numbers of a sequence's parameters; false when the
// parameters are private (? < = >) or hold an intermediate byte, which no
// sequence of ours has.
bool take_numbers(const std::string& p, int (&values)[2]) {
  if (!p.empty() && (p[0] == '?' || p[0] == '<' || p[0] == '=' || p[0] == '>')) return false;
  int which = 0;
  for (char c : p) {
    if (c == ';') {
      ++which;
    } else if (c >= '0' && c <= '9') {
      if (which < 2) values[which] = std::min(values[which] * 10 + (c - '0'), largest_number);
    } else if (c != ':') {
      return false;
    }
  }
  return true;
}

void execute_csi(char final) {
  int values[2] = {0, 0};
  if (!take_numbers(device.params, values)) return;
  const int n = values[0] == 0 ? 1 : values[0];
  const int row = cursor_row();
  const int column = visible_cursor_column();
  switch (final) {
    case 'A': set_cursor(std::max(1, row - n), cursor_column()); break;           // CUU, up
    case 'B': set_cursor(std::min(screen_rows, row + n), cursor_column()); break;  // CUD, down
    case 'C': set_cursor(row, std::min(screen_columns, column + n)); break;        // CUF, forward
    case 'D': set_cursor(row, std::max(1, column - n)); break;                     // CUB, back
    case 'E': set_cursor(std::min(screen_rows, row + n), 1); break;                // CNL, next line
    case 'F': set_cursor(std::max(1, row - n), 1); break;                          // CPL, previous line
    case 'G':                                                                       // CHA, column
    case '`': set_cursor(row, clamp(n, 1, screen_columns)); break;                 // HPA, column
    case 'd': set_cursor(clamp(n, 1, screen_rows), cursor_column()); break;        // VPA, row
    case 'H':                                                                       // CUP, position
    case 'f':                                                                       // HVP, position
      set_cursor(clamp(values[0] == 0 ? 1 : values[0], 1, screen_rows),
                  clamp(values[1] == 0 ? 1 : values[1], 1, screen_columns));
      break;
    case 'J': erase_display(values[0]); break;  // ED
    case 'K': erase_line(values[0]); break;     // EL
    default: break;
  }
}

void device_byte(unsigned char b);

void device_escape(unsigned char b) {
  device.state = DeviceState::ground;
  switch (b) {
    case '[': device.state = DeviceState::csi; device.params.clear(); break;
    case ']': case 'P': case 'X': case '^': case '_': device.state = DeviceState::string; break;
    case '(': case ')': case '*': case '+': case '-': case '.': case '/': case '#': case '%': case ' ':
      device.state = DeviceState::escape_skip;
      break;
    case 'D': line_feed(); break;                                  // IND, index
    case 'E': set_cursor(cursor_row(), 1); line_feed(); break;    // NEL, next line
    case 'M': if (cursor_row() > 1) set_cursor(cursor_row() - 1, cursor_column()); break;  // RI, reverse index
    case '7': device.saved_row = cursor_row(); device.saved_column = cursor_column(); break;  // DECSC, save
    case '8': set_cursor(device.saved_row, device.saved_column); break;                    // DECRC, restore
    case escape: device.state = DeviceState::escape; break;
    default: break;
  }
}

void device_csi(unsigned char b) {
  if (b >= 0x40 && b <= 0x7E) {
    device.state = DeviceState::ground;
    execute_csi(static_cast<char>(b));
  } else if (b >= 0x20 && b <= 0x3F) {
    if (device.params.size() < longest_parameters) device.params += static_cast<char>(b);
  } else if (b == escape) {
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

// A byte of UTF-8 text (a lead, or one of a character under way); false
// when it broke the character before it, which is drawn as '?', and is to
// be read again. A character the code page lacks and every bad sequence
// are drawn as '?' each.
bool utf8_byte(unsigned char b) {
  using Step = system::Utf8Reader::Step;
  switch (device.utf8.read(b)) {
    case Step::more: return true;
    case Step::character: {
      const int code = system::cp437_from_code_point(device.utf8.code_point());
      draw_glyph(code < 0 ? '?' : static_cast<unsigned char>(code));
      return true;
    }
    case Step::bad: draw_glyph('?'); return true;
    case Step::bad_before: draw_glyph('?'); return false;
  }
  return true;
}

void device_ground(unsigned char b) {
  if (device.utf8.under_way() && utf8_byte(b)) return;
  if (b >= 0x80) {
    (void)utf8_byte(b);
    return;
  }
  switch (b) {
    case escape: device.state = DeviceState::escape; break;
    case '\r': set_cursor(cursor_row(), 1); break;
    case '\n': line_feed(); break;
    case '\b': backspace(); break;
    case bell: ring_bell(); break;
    case '\t': tab(); break;
    default: draw_glyph(b); break;
  }
}

void device_string(unsigned char b) {
  if (b == bell) device.state = DeviceState::ground;
  if (b == escape) device.state = DeviceState::string_escape;
}

void device_byte(unsigned char b) {
  switch (device.state) {
    case DeviceState::ground: device_ground(b); break;
    case DeviceState::escape: device_escape(b); break;
    case DeviceState::escape_skip: device.state = DeviceState::ground; break;
    case DeviceState::csi: device_csi(b); break;
    case DeviceState::string: device_string(b); break;
    case DeviceState::string_escape: device.state = DeviceState::ground; break;
  }
}

}  // namespace

void console_device_write(std::string_view bytes) {
  // The whole write reaches the screen at once: the update thread draws
  // none of it halfway.
  ScreenLock lock(screen_mutex());
  for (char c : bytes) device_byte(static_cast<unsigned char>(c));
}

void console_device_reset() {
  ScreenLock lock(screen_mutex());
  device = Device{};
}

}  // namespace textrt::terminal
