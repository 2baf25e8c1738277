// The console device: the PC's teletype output at the library's cursor,
// which DOS programs and the library's standard output write through.
#pragma once

#include <string_view>

namespace textrt::terminal {

// CR returns to column 1, LF moves down one row (scrolling rows 1 to 24
// from row 24), BS moves left, BEL rings the bell, TAB moves to the next
// multiple of 8; every other byte is drawn as its glyph and advances,
// wrapping after column 80; a cell written keeps its colour. UTF-8 is
// decoded to code page 437 ('?' for what has no glyph there). Escape
// sequences move the cursor (CUP, HVP, CUU, CUD, CUF, CUB, CNL, CPL, CHA,
// VPA, IND, NEL, RI, DECSC, DECRC) and erase (ED, EL); all others are
// dropped. The parsing state is kept between calls.
void console_device_write(std::string_view bytes);
// The parsing state at its start: no sequence begun, the saved cursor at
// row 1, column 1.
void console_device_reset();

}  // namespace textrt::terminal
