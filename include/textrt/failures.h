// Failures: the codes and their messages, the raised Failure, the failure
// handler a program may install, and the current failure code.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "textrt/codes.h"

namespace textrt {

using Place = std::source_location;

// The raised condition: a code of the failure table and the place of the
// call that failed. Thrown as a C++ exception; programs never catch it, the
// run entry does.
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
// code of the failure table raises code 5, "Illegal function call".
[[noreturn]] void raise_failure(FailureCode code, Place where = Place::current());
[[noreturn]] void raise_failure(Code code, Place where = Place::current());
[[nodiscard]] FailureCode failure_code();

using FailureHandler = void (*)();
// Installs the handler and sets the current code to 0; without a handler,
// removes the installed one.
void set_failure_handler(FailureHandler handler = nullptr, Place where = Place::current());

}  // namespace textrt
