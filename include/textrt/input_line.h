// input_line: a line typed at the cursor with the line editor.
#pragma once

#include "textrt/place.h"

#include "textrt/text.h"

namespace textrt {

// Writes the prompt, then reads a line of up to 255 bytes with the line
// editor at the cursor and returns it when Enter is pressed (the keys are
// those of textrt(3); edit_field in field_editor.h edits a field of a form
// with them). On redirected standard input the keys are its bytes, and its
// end raises Code::input_past_end_of_file (62).
Text input_line(const Text& prompt, Place where = Place::current());

}  // namespace textrt
