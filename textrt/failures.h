// Failure codes, the failure handler, the statement check and the end of a run.
#pragma once

#include <atomic>
#include <cstdint>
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

[[noreturn]] void raise_failure(FailureCode code, Place where = Place::current());
FailureCode failure_code();

using FailureHandler = void (*)();
// Installs the handler and sets the current code to 0; without a handler,
// removes the installed one.
void set_failure_handler(FailureHandler handler = nullptr, Place where = Place::current());

[[noreturn]] void end_program();
void statement_check();

// The whole run of a program: module_name is the 8-character name of the
// default failure report. Returns the exit status for main to return.
int run_program(std::string_view module_name, void (*main_routine)());

namespace detail {

// Marks the outermost library call in progress so that failures raised deep
// inside the library carry the place of the program's call.
class CallPlace {
 public:
  explicit CallPlace(const Place& where);
  ~CallPlace();
  CallPlace(const CallPlace&) = delete;
  CallPlace& operator=(const CallPlace&) = delete;

 private:
  bool outermost_;
};
// Raises a failure at the place of the outermost library call in progress.
[[noreturn]] void fail(FailureCode code);

// Requests of the keyboard watch and the signal handlers. Set from other
// threads or signal handlers; read and cleared by statement_check.
struct Requests {
  std::atomic<bool> break_request{false};
  std::atomic<bool> paused{false};        // the pause state, kept by the watch
  std::atomic<bool> printer_echo{false};  // switched by the watch
  // Set with break_request when SIGINT, SIGTERM or SIGHUP asked for the
  // break: no one is at the keyboard to answer the key wait then.
  std::atomic<bool> break_from_signal{false};
};
Requests& requests();

// Internal codes outside 1 to 255, never given to a handler.
inline constexpr FailureCode break_code = -1;

// True while a run is inside run_program.
bool run_active();
// True from the end of the run's first step on; the end of a run is final.
bool run_ending();

}  // namespace detail
}  // namespace textrt
