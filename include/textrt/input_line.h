// input_line: a line typed at the cursor with the line editor.
#pragma once

#include "textrt/place.h"

#include "textrt/text.h"

namespace textrt {

// Writes the prompt, then reads a line of up to 255 bytes with the line
// editor at the cursor and returns it when Enter is pressed.
Text input_line(const Text& prompt, Place where = Place::current());

}  // namespace textrt
