// The run of a program: its start, the check at the start of every
// statement, and its end.
#pragma once

#include "textrt/place.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "textrt/failures.h"
#include "textrt/text.h"

namespace textrt {

// Ends the run normally: files closed, and the process exits with the
// program's exit status (0 unless set_exit_status gave another). Never
// returns.
[[noreturn]] void end_program();

// The exit status of a run that ends normally: by end_program, by a main
// routine or a failure handler that returns, or by poll_key at the end of
// redirected standard input. 0 until set; a status outside 0 to 255 raises
// Code::illegal_function_call (5) and changes nothing. The library's own ends keep theirs: a break
// exits with 0 and the default failure report with 255, whatever was set.
void set_exit_status(Int16 status, Place where = Place::current());

// Called by the program at the start of every statement: the run acts on a
// break and on the pause only there. Returns at once unless a break was
// asked for (Ctrl+Break, Ctrl+C, or a termination signal: the run then ends
// with "*Break*") or the pause is on (it then holds the program until a key
// ends it). Inline: one relaxed load of the library's word of requests, and
// a call only when one is there.
void statement_check();

// The library's own word of what statement_check acts on (0 while nothing
// is), set by its keyboard watch and signal handlers. Programs never touch it.
extern "C" std::atomic<std::uint32_t> textrt_statement_flags;
// What statement_check does once a request is there: the library's own, one
// function where every request is acted on.
void act_on_statement_flags();

inline void statement_check() {
  if (textrt_statement_flags.load(std::memory_order_relaxed) != 0) [[unlikely]] act_on_statement_flags();
}

// The break hook: a call of the program run when a break ends the run
// (Ctrl+C, Ctrl+\ or a termination signal), before "*Break*" is written at
// the cursor: where a program puts its cursor (a full-screen program on a
// row of its own) and undoes what the end of the run does not (files are
// closed anyway). It runs once; statement_check acts on nothing while it
// runs, and a failure, end_program or a break inside it is dropped: the
// break goes on. A run starts without one; nullptr removes it.
using BreakHook = void (*)();
void set_break_hook(BreakHook hook);

// The break off and on again for a stretch of code, as DOS's BREAK OFF:
// while it is off, a break request waits, and the first statement_check
// after break_on acts on it. The pause still holds the program; a command
// still gets Ctrl+C as its interrupt. A run starts with the break on.
void break_off();
void break_on();
[[nodiscard]] bool break_is_on();
// The break off for the life of the object, and as it was before once it
// goes, also when a failure unwinds through it:
//   { BreakOff stretch; write_records(); }
class BreakOff {
 public:
  BreakOff();
  ~BreakOff();
  BreakOff(const BreakOff&) = delete;
  BreakOff& operator=(const BreakOff&) = delete;

 private:
  bool was_on_;
};

// The command line of a program that takes no arguments: --help (also -h)
// writes usage, and --version writes the program's name and its own version
// ("fbrowse 0.3"; the library's programs give textrt::version, "tarven
// 1.3.0"), on standard output, before any run, whichever comes first; every
// other argument is ignored. The exit status (0, or 1 when standard output
// could not be written) when one of them was asked for.
[[nodiscard]] std::optional<int> answer_command_line(int argc, char** argv, std::string_view name,
                                                     std::string_view version, std::string_view usage);
// The form of 1.2.0, kept for one version: --version writes the library's
// version ("fbrowse 1.3.0") for want of the program's own.
[[deprecated("textrt 1.3: give the program's own version, answer_command_line(argc, argv, name, version, usage)")]]
[[nodiscard]] std::optional<int> answer_command_line(int argc, char** argv, std::string_view name,
                                                     std::string_view usage);

// The whole run of a program: module_name is the 8-character name of the
// default failure report. Returns the exit status for main to return.
[[nodiscard]] int run_program(std::string_view module_name, void (*main_routine)());

}  // namespace textrt
