// What the failures unit offers the other units of the library: raising a
// failure at the place of the program's call, the handler's state, and the
// default failure report.
#pragma once

#include <string_view>

#include "textrt/failures.h"
#include "textrt/system/errno_codes.h"

namespace textrt::detail {

// The outermost library call in progress: whether there is one, and its place.
struct OutermostCall {
  bool active = false;
  Place where;
};
extern constinit thread_local OutermostCall outermost_call;

// Marks the outermost library call in progress so that failures raised deep
// inside the library carry the place of the program's call. Every operation
// makes one, so it is inline: a look at one flag, and at the outermost call
// two stores.
class CallPlace {
 public:
  explicit CallPlace(const Place& where) : outermost_(!outermost_call.active) {
    if (outermost_) outermost_call = {.active = true, .where = where};
  }
  ~CallPlace() {
    if (outermost_) outermost_call.active = false;
  }
  CallPlace(const CallPlace&) = delete;
  CallPlace& operator=(const CallPlace&) = delete;

 private:
  bool outermost_;
};
// Raises a failure at the place of the outermost library call in progress.
[[noreturn]] void fail(Code code);
// Raises code unless it is Code::none: how a unit turns what a platform
// layer gives back into a failure (a result with a value: files.h).
inline void or_fail(Code code) {
  if (code != Code::none) fail(code);
}
// Raises the failure the operation's table gives for a host error.
[[noreturn]] inline void fail_for_errno(const system::ErrnoTable& table, int error) {
  fail(system::code_for_errno(table, error));
}

// The failure state of a new run: code 0, no handler, the handler never
// entered.
void failures_start();
// The current failure code, as failure_code() returns it.
void set_failure_code(FailureCode code);

// Whether the failure goes to the installed handler: its code is one of 1 to
// 255, a handler is installed, it has not been entered yet in this run, and
// the run is not ending.
[[nodiscard]] bool handler_takes(const Failure& failure);

// How the handler's run ended when it did not leave by end_program, a break
// or another failure (those pass on to the caller as they were thrown).
enum class HandlerEnd {
  returned,       // the handler came back
  removed_itself  // it removed the handler: the failure goes to the report
};
// Runs the installed handler, marking it entered for the rest of the run.
[[nodiscard]] HandlerEnd run_handler();

// Writes the default failure report through standard output: a line end,
// the message, " in line No line number in module ", the module name,
// " at address ", the call place, a line end.
void write_default_report(const Failure& failure, std::string_view module_name);

}  // namespace textrt::detail
