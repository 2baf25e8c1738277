// Numbers to texts and texts to numbers, as the run-time writes and reads
// them.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/text.h"

namespace textrt {

// The text of a number: a sign position (a space for 0 and above, a minus
// below), then the digits without leading zeros: " 52", "-7", " 0".
// print_number prints this text and one space more.
Text number_text(std::int32_t number);

// The number a text begins with. Spaces, tabs and line feeds are skipped
// wherever they stand ("  1 2" is 12); then an optional + or -, and decimal
// digits, or &H and hexadecimal digits, or &O (or & alone) and octal digits;
// the first other character ends the number ("12abc" is 12, "1.9" is 1). A
// text without digits is 0. Raises 6 ("Overflow") for a number outside
// -2147483648 to 2147483647.
std::int32_t text_number(const Text& text, Place where = Place::current());

}  // namespace textrt
