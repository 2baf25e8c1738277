// The keyboard: a key polled without waiting, a key waited for, with or
// without a time limit.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/text.h"

namespace textrt {

// The oldest waiting key without waiting: the empty text when none, one byte
// for a key with a character code (Enter 13, Esc 27, Backspace 8, Tab 9,
// Ctrl+A to Ctrl+Z 1 to 26), else a 0 byte and the PC scan code: 72 Up, 80
// Down, 75 Left, 77 Right, 71 Home, 79 End, 73 PgUp, 81 PgDn, 82 Ins, 83
// Del, 59 to 68 F1 to F10, 133 F11, 134 F12, 115 Ctrl+Left, 116
// Ctrl+Right, 117 Ctrl+End, 118 Ctrl+PgDn, 119 Ctrl+Home, 132 Ctrl+PgUp,
// and for Alt with a letter the scan code of that letter's key: 16 to 25
// Alt+Q W E R T Y U I O P, 30 to 38 Alt+A S D F G H J K L, 44 to 50 Alt+Z X
// C V B N M (Alt+P is the printer copy's key, 0 and 114), 120 to 131
// Alt+1 to 9, 0, - and =, 1 Alt+Esc, 14 Alt+Backspace, 28 Alt+Enter. The
// break and pause keys never come: Ctrl+C, Ctrl+\ and Ctrl+S. Redirected
// standard input gives its next byte; at its end the run ends as by
// end_program.
Text poll_key(Place where = Place::current());
// The key poll_key would give, left waiting: the next poll_key, wait_key
// or input_line takes it. The empty text when none waits. Redirected
// standard input: its next byte when one is there (read and kept for the
// next key call); the empty text at its end too.
Text peek_key(Place where = Place::current());

// Waits for the next key and returns it as poll_key does. The wait honours
// the break (the run ends with *Break*) and the pause. Redirected standard
// input: its next byte; at its end the run ends as by end_program.
Text wait_key(Place where = Place::current());
// The same for at most milliseconds (0 looks once): the empty text when no
// key came in time. Raises Code::illegal_function_call (5) for a negative
// time.
Text wait_key_for(std::int32_t milliseconds, Place where = Place::current());

}  // namespace textrt
