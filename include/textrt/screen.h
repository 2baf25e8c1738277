// The 80 x 25 text screen: printing by the print rule, the colours, the
// cursor's place, and the bell and the tones. The keyboard, input_line, the
// cursor, the cells and the text window have headers of their own.
#pragma once

#include "textrt/place.h"

#include <optional>

#include "textrt/text.h"

namespace textrt {

// A colour of the PC's text mode: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light
// green, 11 light cyan, 12 light red, 13 light magenta, 14 yellow, 15
// white; as a foreground, 16 to 31 are the same colours blinking.
using ScreenColor = Int16;

// Blanks the whole screen in the current colours; the cursor to row 1,
// column 1.
void clear_screen(Place where = Place::current());
// Sets the foreground (0 to 31) and the background (0 to 15), each when
// given; an omitted one keeps its value. A background of 8 to 15 shows as
// 0 to 7 (8 is black again, 9 blue...), as on the PC, whose cells have
// three bits of background: read_cell and current_attribute give 0 to 7.
// Raises Code::illegal_function_call (5) with neither given or one out of
// range, and changes nothing then.
void set_color(std::optional<Int16> foreground = std::nullopt,
               std::optional<Int16> background = std::nullopt, Place where = Place::current());
// The colours as one attribute byte, as a cell of the PC's text mode holds
// them: bits 0 to 3 the foreground, 4 to 6 the background, bit 7 blink.
// set_attribute(0x1E) is set_color(14, 1), set_attribute(0x9F)
// set_color(31, 1). Raises Code::illegal_function_call (5) for a number
// outside 0 to 255.
void set_attribute(Int16 attribute, Place where = Place::current());
// The current attribute byte: (background mod 8) x 16 + (foreground mod
// 16), and 128 more while the foreground blinks. A program keeps it to put
// its colours back after drawing in others (a clock in a corner).
[[nodiscard]] Int16 current_attribute();
// Moves the cursor to the row (1 to 25; 25 not while input_line's
// function-key line is shown) and the column (1 to 80), each when given.
// Raises Code::illegal_function_call (5) for one out of range, and the
// cursor stays.
void locate(std::optional<Int16> row = std::nullopt, std::optional<Int16> column = std::nullopt,
            Place where = Place::current());
// Print by the print rule: a text longer than the rest of the row (of the
// text window's columns) starts on a new row unless the cursor is in the
// first column; a line end on the window's last row, or below it, scrolls
// the window. print_line adds a line end; print_number prints a sign
// position (a space or a minus), the digits and a space. The bytes 7 (the
// bell), 9 (a tab), 10 and 13 (a line end), 11 (home), 12 (clear) and 28 to
// 31 (cursor moves) act; every other byte is drawn as its glyph.
void print_text(const Text& text, Place where = Place::current());
void print_line(const Text& text, Place where = Place::current());
void print_number(Int16 number, Place where = Place::current());
// The bell, after the tone now sounding.
void beep(Place where = Place::current());
// Starts a tone of frequency hertz (37 to 32767; 0 for silence) lasting
// duration clock ticks of about 56.6 ms, and returns: it plays while the
// program goes on, and the next sound or beep waits for it. A duration of 0
// silences the tone now sounding. Raises Code::illegal_function_call (5)
// for a frequency of 1 to 36 or below 0 and for a negative duration or one
// of 65536 ticks or more.
void sound(Int16 frequency, float duration, Place where = Place::current());

}  // namespace textrt
