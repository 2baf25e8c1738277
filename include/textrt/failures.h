// Failures: the codes and their messages, the raised Failure, the failure
// handler a program may install, and the current failure code.
#pragma once

#include "textrt/place.h"

#include <string>
#include <string_view>

#include "textrt/codes.h"

namespace textrt {

// The raised condition: a code of the failure table and the place of the
// call that failed, thrown as a C++ exception.
//
// What a program may catch: a Failure, by catch (const Failure&) or through
// catch_failure below. The statement that raised it is abandoned, the
// current failure code is its code, and the handler is not entered for it.
// What it must not keep: the end of the run (end_program) and a break also
// unwind as exceptions, of types of their own that are no Failure. A
// catch (...) that does not rethrow stops them only until the program's next
// statement_check, which raises them again (and a main routine or handler
// that returns meanwhile ends the run as they asked); so catch (...) must
// rethrow, or the program must reach a statement_check, before it does
// anything the end of the run should have prevented.
struct Failure {
  FailureCode code;
  Place where;
};

// The message of a code of the failure table, or an empty view for a code
// that is not in it.
std::string_view failure_message(FailureCode code);

// The two 16-bit numbers that name a call place, as "XXXX:XXXX".
std::string failure_address(const Place& where);

// Raises a failure of the code at the caller's place. A number that is no
// code of the failure table raises Code::illegal_function_call (5),
// "Illegal function call".
[[noreturn]] void raise_failure(FailureCode code, Place where = Place::current());
[[noreturn]] void raise_failure(Code code, Place where = Place::current());
// The current failure code: inside the handler, or after a caught
// failure, the code of that failure; 0 before the first one.
[[nodiscard]] FailureCode failure_code();
// The place of the program's call that raised the current failure: a
// handler learns where it failed (failure_place().file_name(), .line()).
// Place::current() of this call when there was none.
[[nodiscard]] Place failure_place();

// Runs block and returns 0 when it completes, or the code of the Failure it
// raised, which is then not raised on: an expected failure needs no check
// beforehand:
//   if (catch_failure([] { open_input("CONFIG.DAT", 1); }) == number(Code::file_not_found)) ...
// A break and the end of the run pass through.
template <class Block>
[[nodiscard]] FailureCode catch_failure(Block&& block) {
  try {
    block();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

// Helpers a program writes take a Place as their last argument, defaulted to
// Place::current(), and pass it on to the calls they make: a failure inside
// the helper is then reported at the line that called the helper.
//
//   void show_field(const Text& text, Place where = Place::current()) {
//     locate(5, 10, where);
//     print_text(text, where);
//   }

using FailureHandler = void (*)();
// Installs the handler and sets the current code to 0; without a handler,
// removes the installed one.
void set_failure_handler(FailureHandler handler = nullptr, Place where = Place::current());

}  // namespace textrt
