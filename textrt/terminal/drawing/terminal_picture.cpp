#include "textrt/terminal/drawing/terminal_picture.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "textrt/system/cp437.h"
#include "textrt/terminal/escape_sequences.h"

namespace textrt::terminal {
namespace {

// A run of blanks that ends its row is erased when at least this many of
// its cells are not shown yet; a shorter one is written cell by cell.
constexpr int fewest_cells_to_erase = 4;

// A gap of right cells this wide or narrower between two cells to draw is
// written over rather than jumped: a space costs one byte, a move three.
constexpr int widest_gap = 3;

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

std::string_view cursor_shape(CursorLook look) {
  switch (look) {
    case CursorLook::underline: return esc::underline_cursor;
    case CursorLook::block: return esc::block_cursor;
    case CursorLook::plain:
    case CursorLook::hidden: break;
  }
  return esc::default_cursor;
}

// Bits 4 to 6 of an attribute are the background; blink is bit 7.
bool same_background(unsigned char a, unsigned char b) { return ((a ^ b) & 0x70) == 0; }

// Blanks look the same when their backgrounds are.
bool looks_same(const Cell& shown, const SentCell& sent) {
  if (!sent.known) return false;
  if (system::draws_blank(shown.ch) && system::draws_blank(sent.ch)) return same_background(shown.attr, sent.attr);
  return shown.ch == sent.ch && shown.attr == sent.attr;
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

}  // namespace

std::string sgr_parameters(unsigned char attr) {
  std::string s = std::to_string(esc::sgr_reset) + esc::separator;
  if ((attr & 0x80) != 0) s += std::to_string(esc::sgr_blink) + esc::separator;
  s += std::to_string(fg_code(attr & 0x0F));
  s += esc::separator;
  s += std::to_string(bg_code((attr >> 4) & 0x07));
  return s;
}

void TerminalPicture::emit_number(int n) { out += std::to_string(n); }

void TerminalPicture::emit_sgr_change(const std::string& parameters) {
  out += esc::csi;
  out += parameters;
  out += esc::graphic_rendition;
}

// Sends the colours of attr, only those that change what the cell shows:
// a blank shows its background only.
void TerminalPicture::emit_sgr(unsigned char attr, Shows what) {
  const Sgr wanted = sgr_of(attr);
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

void TerminalPicture::move_to(int row, int column) {
  if (at_row == row && at_column == column) return;
  out += esc::csi;
  if (at_row == row && at_column > 0 && column > at_column) {
    if (column - at_column > 1) emit_number(column - at_column);
    out += esc::cursor_forward;
  } else {
    emit_number(row);
    if (column > 1) {
      out += esc::separator;
      emit_number(column);
    }
    out += esc::cursor_position;
  }
  at_row = row;
  at_column = column;
}

void TerminalPicture::show_look() {
  const CursorLook look = cursor_look();
  if (look == shown_look) return;
  if (look == CursorLook::hidden) {
    out += esc::hide_cursor;
  } else {
    out += cursor_shape(look);
    out += esc::show_cursor;
  }
  shown_look = look;
}

void TerminalPicture::forget_cells() {
  for (auto& row : sent) std::fill(std::begin(row), std::end(row), SentCell{});
}

void TerminalPicture::forget_state(CursorLook shown) {
  forget_cells();
  sgr = Sgr{};
  at_row = at_column = 0;
  region_set = false;
  shown_look = shown;
}

void TerminalPicture::put_glyph(int row, int column, const Cell& c) {
  move_to(row, column);
  emit_sgr(c.attr, system::draws_blank(c.ch) ? Shows::background_only : Shows::glyph);
  out.append(system::glyph_utf8(c.ch));
  sent_at(row, column) = SentCell{.ch = c.ch, .attr = c.attr, .known = true};
  at_column = column + 1;
  // Past the terminal's last column its cursor waits to wrap: place it anew.
  if (at_column > columns) at_row = at_column = 0;
}

// A run of blanks of one background that reaches the row's end is erased
// with EL rather than written cell by cell. Returns the first column erased,
// limit + 1 when nothing was.
int TerminalPicture::erase_blank_tail(int row, int limit) {
  const int tail = blank_tail_start(row, limit);
  int stale = 0;
  for (int column = tail; column <= limit; ++column) {
    if (!looks_same(cell(row, column), sent_at(row, column))) ++stale;
  }
  if (stale < fewest_cells_to_erase) return limit + 1;
  const unsigned char attr = cell(row, limit).attr;
  move_to(row, tail);
  emit_sgr(attr, Shows::background_only);
  out += esc::erase_to_row_end;
  for (int column = tail; column <= limit; ++column) {
    sent_at(row, column) = SentCell{.ch = ' ', .attr = cell(row, column).attr, .known = true};
  }
  return tail;
}

// Whether a cell that is already right can be written again for the price
// of its one byte, no colour change needed.
bool TerminalPicture::cheap_to_rewrite(const Cell& c) const {
  if (!c.drawn || system::glyph_utf8(c.ch).size() != 1 || !sgr.known) return false;
  const Sgr wanted = sgr_of(c.attr);
  if (system::draws_blank(c.ch)) return wanted.bg == sgr.bg;
  return wanted.bg == sgr.bg && wanted.fg == sgr.fg && wanted.blink == sgr.blink;
}

// A short gap of right cells between two to draw is written over rather
// than jumped.
void TerminalPicture::bridge_gap(int row, int column) {
  const int from = at_column;
  if (at_row != row || from <= 0 || column <= from || column - from > widest_gap) return;
  for (int c = from; c < column; ++c) {
    if (!cheap_to_rewrite(cell(row, c))) return;
  }
  for (int c = from; c < column; ++c) put_glyph(row, c, cell(row, c));
}

void TerminalPicture::render_row(int row) {
  const int limit = std::min(screen_columns, columns);
  const int tail = erase_blank_tail(row, limit);
  for (int column = 1; column <= limit && column < tail; ++column) {
    const Cell& c = cell(row, column);
    if (!c.drawn || looks_same(c, sent_at(row, column))) continue;
    bridge_gap(row, column);
    put_glyph(row, column, c);
  }
}

void TerminalPicture::clear_terminal(unsigned char attr) {
  emit_sgr(attr, Shows::background_only);
  out += esc::erase_display;
  for (int row = 1; row <= std::min(screen_rows, rows); ++row) {
    for (int column = 1; column <= std::min(screen_columns, columns); ++column) {
      sent_at(row, column) = SentCell{.ch = ' ', .attr = attr, .known = true};
    }
  }
}

void TerminalPicture::scroll_window() {
  if (!region_set) {
    out += esc::scroll_region_window;
    region_set = true;
    at_row = at_column = 0;
  }
  move_to(window_rows, 1);
  out += esc::index_down;
  for (int row = 1; row < window_rows; ++row) {
    std::copy(std::begin(sent[row]), std::end(sent[row]), std::begin(sent[row - 1]));
  }
  // The row the terminal scrolled in is blank in its current background.
  const SentCell blank =
      sgr.known ? SentCell{.ch = ' ', .attr = static_cast<unsigned char>(sgr.bg << 4), .known = true} : SentCell{};
  SentCell(&bottom)[screen_columns] = sent[window_rows - 1];
  std::fill(std::begin(bottom), std::end(bottom), blank);
}

}  // namespace textrt::terminal
