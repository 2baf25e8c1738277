// Numbers to texts and texts to numbers, as the run-time writes and reads
// them, and decimal texts with places and grouping.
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
// text without digits is 0. Raises Code::overflow (6) for a number outside
// -2147483648 to 2147483647.
std::int32_t text_number(const Text& text, Place where = Place::current());

// Decimal texts, as a form shows amounts: "151,843.50".
//
// How the digits before the point are grouped: none, or thousands, with a
// comma between each three.
enum class Grouping { none, thousands };
// The text of a number with places digits after the point (0 to 9; no
// point with 0): a minus for a number below 0 and no sign position, the
// digits before the point grouped as asked. The number is rounded at its
// last place half away from zero, as it is held: 2.675 is held as
// 2.67499999... and gives "2.67", 0.125 gives "0.13". Raises
// Code::illegal_function_call (5) for places outside 0 to 9 and for a
// number that is not finite, Code::overflow (6) for one of 10^18 or more.
Text decimal_text(double number, Int16 places, Grouping grouping = Grouping::none,
                  Place where = Place::current());
// The number a text begins with, read as decimal_text writes it and as a
// user types it: spaces and tabs before it skipped, an optional + or -,
// digits with commas between them ("151,843"), an optional point and
// digits, an optional exponent (E or D, an optional sign and digits); the
// first other character ends it ("12.5 kg" is 12.5). A text without digits
// is 0. Raises Code::overflow (6) for a number no double holds.
double text_decimal(const Text& text, Place where = Place::current());

// The same for amounts held exactly, as a whole number of their smallest
// unit: units 15184350 with places 2 is "151,843.50". So totals of money
// add up to the cent, which sums of doubles do not. Raises
// Code::illegal_function_call (5) for places outside 0 to 9.
Text scaled_text(std::int64_t units, Int16 places, Grouping grouping = Grouping::none,
                 Place where = Place::current());
// The units of the number a text begins with, read as text_decimal reads
// it (no exponent) and rounded half away from zero at the last place:
// "151,843.505" with places 2 is 15184351. Raises
// Code::illegal_function_call (5) for places outside 0 to 9,
// Code::overflow (6) for a number whose units pass 2^63.
std::int64_t text_scaled(const Text& text, Int16 places, Place where = Place::current());

}  // namespace textrt
