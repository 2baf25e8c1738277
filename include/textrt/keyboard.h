// The keyboard: a key polled without waiting, a key waited for, with or
// without a time limit.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/text.h"

namespace textrt {

// The oldest waiting key without waiting: the empty text when none, one byte
// for a key with a character code, else a 0 byte and the PC scan code (72
// Up, 80 Down, 75 Left, 77 Right, 71 Home, 79 End, 73 PgUp, 81 PgDn, 82 Ins,
// 83 Del, 59 to 68 F1 to F10, 133 F11, 134 F12). The break and pause keys
// never come. Redirected standard input gives its next byte; at its end the
// run ends as by end_program.
Text poll_key(Place where = Place::current());

// Waits for the next key and returns it as poll_key does. The wait honours
// the break (the run ends with *Break*) and the pause. Redirected standard
// input: its next byte; at its end the run ends as by end_program.
Text wait_key(Place where = Place::current());
// The same for at most milliseconds (0 looks once): the empty text when no
// key came in time. Raises 5 for a negative time.
Text wait_key_for(std::int32_t milliseconds, Place where = Place::current());

}  // namespace textrt
