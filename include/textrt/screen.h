// The 80 x 25 text screen: printing by the print rule, the colours, the
// cursor's place, and the bell and the tones. The keyboard, input_line, the
// cursor, the cells and the text window have headers of their own.
#pragma once

#include "textrt/place.h"

#include <optional>

#include "textrt/text.h"

namespace textrt {

using ScreenColor = Int16;

void clear_screen(Place where = Place::current());
void set_color(std::optional<Int16> foreground = std::nullopt,
               std::optional<Int16> background = std::nullopt, Place where = Place::current());
void locate(std::optional<Int16> row = std::nullopt, std::optional<Int16> column = std::nullopt,
            Place where = Place::current());
void print_text(const Text& text, Place where = Place::current());
void print_line(const Text& text, Place where = Place::current());
void print_number(Int16 number, Place where = Place::current());
void beep(Place where = Place::current());
void sound(Int16 frequency, float duration, Place where = Place::current());

}  // namespace textrt
