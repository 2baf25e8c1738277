#include "textrt/run.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "textrt/files.h"
#include "textrt/terminal/console.h"
#include "textrt/system/write_all.h"
#include "textrt/internal/commands.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"
#include "textrt/internal/run.h"
#include "textrt/internal/screen.h"
#include "textrt/version.h"

namespace textrt {
namespace {

// The failure code a break leaves: outside 1 to 255, so that no handler
// ever receives it, and not 0, so that the key wait follows.
constexpr FailureCode break_code = -1;

// The state of the run itself: one per process.
struct RunState {
  int exit_status = 0;
  // What a normal end exits with; the program sets it.
  int program_status = 0;
  std::string module_name = "        ";
  bool active = false;
  bool ending = false;
  // end_program or a break is unwinding to run_program. A catch (...) of the
  // program that does not rethrow swallows it: the next statement_check then
  // raises it again, and a main routine that returns meanwhile ends the run
  // as it asked.
  enum class Unwinding { none, end, brk } unwinding = Unwinding::none;
  // The program's break hook, and whether it runs now; whether the break is
  // off (a request then waits for break_on).
  BreakHook break_hook = nullptr;
  bool in_break_hook = false;
  bool break_on = true;
  // Lines for standard error said once; those kept for after the terminal.
  std::vector<std::string> said;
  std::vector<std::string> kept_for_the_end;
};
RunState run_state;

// An end or a break that unwinds to run_program; statement_check sees it
// through its word, so that one that a catch (...) swallowed goes on.
void start_unwinding(RunState::Unwinding unwinding) {
  run_state.unwinding = unwinding;
  console::set_unwinding(true);
}

// Unwinds from end_program to run_program.
struct ProgramEnd {};
// Unwinds from statement_check when a break was requested.
struct BreakRequest {};

// A command that is running gets the signal too, as a program running at a
// break gets the break: the run waits for it, and it ends at once rather
// than after its work.
void on_break_signal(int signal_number) {
  console::requests().break_from_signal.store(true);
  console::requests().break_request.store(true);
  console::pass_signal_to_child(signal_number);
}

void install_break_signals() {
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A file-size limit then shows as a write that falls short: "Disk full".
  signal(SIGXFSZ, SIG_IGN);
  // Output whose reader has gone is lost, but the run goes on to its end and
  // its files are written and closed.
  signal(SIGPIPE, SIG_IGN);
}

// The default failure report, after which the run exits with status 255.
void report(const Failure& failure) {
  detail::write_default_report(failure, run_state.module_name);
  run_state.exit_status = 255;
}

// The pause before the key wait: a fixed busy count, as the run-time always had.
void brief_pause() {
  volatile int sink = 0;
  for (int i = 0; i < 200 * 1000; ++i) sink = i;
  (void)sink;
}

// The break's text and the key wait never scroll what the program drew on
// the screen: "*Break*" that does not fit in the rest of the cursor's row
// ends in column 80 instead of wrapping, and where a line end of the key wait
// would scroll (rows 24 and 25) its text goes to the bottom row, before or
// after "*Break*", and the cursor back to its column 1 after the key. On a
// stream they are written as they are.
constexpr std::string_view break_text = "*Break*";
constexpr std::string_view key_wait_text = "Hit any key to return to system";

void place_break_text() {
  if (!detail::stdout_is_console()) return;
  const int last_start = console::columns - static_cast<int>(break_text.size()) + 1;
  if (console::cursor_column() > last_start) console::set_cursor(console::cursor_row(), last_start);
}

// What the key wait follows.
enum class KeyWaitAfter { report, brk };

// A line end of the key wait: after a break on the bottom rows, a place on
// row 25 with room for the text instead of a scroll.
void key_wait_line_end(std::string_view text, KeyWaitAfter after) {
  const int row = console::cursor_row();
  if (after != KeyWaitAfter::brk || !detail::stdout_is_console() || row < console::window_rows) {
    return detail::standard_output("\r\n");
  }
  const int length = static_cast<int>(text.size());
  const int column = std::min(console::cursor_column(), console::columns + 1);
  // On row 25 after "*Break*": after it when it fits, else at column 1 when
  // it fits before it; from row 24, row 25 from column 1.
  if (row == console::rows && column + 1 + length - 1 <= console::columns) {
    console::set_cursor(row, column + 1);
  } else {
    console::set_cursor(console::rows, 1);
  }
}

// The key wait of a failure report or a break; after a break it scrolls
// nothing.
void key_wait(KeyWaitAfter after) {
  key_wait_line_end(key_wait_text, after);
  detail::standard_output(key_wait_text);
  brief_pause();
  detail::discard_typed_keys();
  detail::wait_for_key_at_end();
  detail::discard_typed_keys();
  if (after == KeyWaitAfter::brk && detail::stdout_is_console() && console::cursor_row() == console::rows) {
    console::set_cursor(console::rows, 1);
  } else {
    detail::standard_output("\r\n");
  }
}

// Closes every open file; a failing close is reported as any failure at the
// end of a run is, and the remaining files are still released.
void close_files_at_end() {
  try {
    close_all();
  } catch (const Failure& failure) {
    detail::set_failure_code(failure.code);
    report(failure);
    detail::release_all_files();
  }
}

// The end of a run, whichever way it came: from here on no failure goes to
// the handler; files are closed, a tone still sounding is cut off, the key
// wait follows a failure or a break when someone is at the console (not
// after a break asked for by a signal), and the terminal is given back.
int end_of_run() {
  run_state.ending = true;
  close_files_at_end();
  console::stop_tones();
  const bool console = detail::stdin_is_console() && detail::stdout_is_console();
  if (failure_code() != 0 && console && !console::requests().break_from_signal.load()) {
    key_wait(failure_code() == break_code ? KeyWaitAfter::brk : KeyWaitAfter::report);
  }
  detail::screen_finish();
  for (const std::string& line : run_state.kept_for_the_end) (void)system::write_all(2, line);
  run_state.kept_for_the_end.clear();
  run_state.active = false;
  return run_state.exit_status;
}

// end_program, a main routine or a handler that returns: the program's status.
int end_normally() {
  run_state.exit_status = run_state.program_status;
  return end_of_run();
}

int report_and_end(const Failure& failure) {
  detail::set_failure_code(failure.code);
  report(failure);
  return end_of_run();
}

// The program's break hook, once: with statement_check acting on nothing
// meanwhile, and whatever it raises or ends dropped, so that the break goes
// on as it began.
void run_break_hook() {
  const BreakHook hook = std::exchange(run_state.break_hook, nullptr);
  if (hook == nullptr) return;
  run_state.in_break_hook = true;
  run_state.unwinding = RunState::Unwinding::none;
  try {
    hook();
  } catch (...) {
    // A failure, an end or another break inside the hook: the break goes on.
  }
  run_state.in_break_hook = false;
  console::requests().break_request.store(false);
  detail::set_failure_code(break_code);
}

int break_and_end() {
  detail::discard_typed_keys();
  detail::set_failure_code(break_code);
  run_break_hook();
  place_break_text();
  detail::standard_output(break_text);
  run_state.exit_status = 0;
  return end_of_run();
}

// Runs the installed handler for the failure; the handler's only ways on are
// end_program, a break or another failure.
int enter_handler(const Failure& failure) {
  detail::HandlerEnd end = detail::HandlerEnd::returned;
  try {
    end = detail::run_handler();
  } catch (const ProgramEnd&) {
    return end_normally();
  } catch (const Failure& second) {
    if (run_state.unwinding == RunState::Unwinding::end) return end_normally();
    if (run_state.unwinding == RunState::Unwinding::brk) return break_and_end();
    return report_and_end(second);
  } catch (const BreakRequest&) {
    return break_and_end();
  }
  if (end == detail::HandlerEnd::removed_itself) return report_and_end(failure);
  if (run_state.unwinding == RunState::Unwinding::brk) return break_and_end();
  // A handler that returns ends the run as end_program does.
  detail::set_failure_code(0);
  return end_normally();
}

}  // namespace

void end_program() {
  detail::set_failure_code(0);
  if (run_state.active && !run_state.ending) start_unwinding(RunState::Unwinding::end);
  throw ProgramEnd{};
}

void set_exit_status(Int16 status, Place where) {
  detail::CallPlace place(where);
  if (status < 0 || status > 255) detail::fail(Code::illegal_function_call);
  run_state.program_status = status;
}

// An end or a break that a catch (...) swallowed goes on unwinding; never
// from inside a destructor run by another unwinding.
void resume_unwinding() {
  if (std::uncaught_exceptions() != 0) return;
  if (run_state.unwinding == RunState::Unwinding::end) throw ProgramEnd{};
  throw BreakRequest{};
}

// statement_check once a request is there: an unwinding to go on with, a
// break or the pause; the one function where every request is acted on.
// While the break hook runs, nothing is acted on; while the break is off, a
// break request waits (and does not end the pause).
void act_on_statement_flags() {
  if (run_state.in_break_hook) return;
  if (run_state.unwinding != RunState::Unwinding::none) resume_unwinding();
  console::Requests& r = console::requests();
  if (!r.break_request.load(std::memory_order_relaxed) && !r.paused.load(std::memory_order_relaxed)) return;
  const bool breaks = run_state.break_on;
  while (r.paused.load() && !(breaks && r.break_request.load())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (breaks && r.break_request.exchange(false)) {
    r.paused.store(false);
    if (run_state.active && !run_state.ending) start_unwinding(RunState::Unwinding::brk);
    throw BreakRequest{};
  }
}

void set_break_hook(BreakHook hook) { run_state.break_hook = hook; }

void break_off() { run_state.break_on = false; }

void break_on() { run_state.break_on = true; }

bool break_is_on() { return run_state.break_on; }

BreakOff::BreakOff() : was_on_(break_is_on()) { break_off(); }

BreakOff::~BreakOff() {
  if (was_on_) break_on();
}

int run_program(std::string_view module_name, void (*main_routine)()) {
  run_state = RunState{};
  console::set_unwinding(false);
  run_state.module_name = std::string(module_name.substr(0, 8));
  run_state.module_name.resize(8, ' ');
  run_state.active = true;
  detail::failures_start();
  install_break_signals();
  detail::screen_start();
  detail::files_start();
  detail::commands_start();
  try {
    main_routine();
  } catch (const ProgramEnd&) {
    return end_normally();
  } catch (const BreakRequest&) {
    return break_and_end();
  } catch (const Failure& failure) {
    // After an end or a break that a catch (...) swallowed, the run ends as
    // it was asked to.
    if (run_state.unwinding == RunState::Unwinding::end) return end_normally();
    if (run_state.unwinding == RunState::Unwinding::brk) return break_and_end();
    if (detail::handler_takes(failure)) return enter_handler(failure);
    return report_and_end(failure);
  }
  // A main routine that returns ends the run normally, or as the end or the
  // break it swallowed asked.
  if (run_state.unwinding == RunState::Unwinding::brk) return break_and_end();
  detail::set_failure_code(0);
  return end_normally();
}

namespace detail {

bool run_active() { return run_state.active; }

void say_on_standard_error(const std::string& line) {
  if (std::find(run_state.said.begin(), run_state.said.end(), line) != run_state.said.end()) return;
  run_state.said.push_back(line);
  const std::string text = "textrt: " + line + "\n";
  if (run_state.active && screen_on_terminal() && ::isatty(2) == 1) {
    run_state.kept_for_the_end.push_back(text);
  } else {
    (void)system::write_all(2, text);
  }
}
bool run_ending() { return run_state.ending; }

}  // namespace detail

std::optional<int> answer_command_line(int argc, char** argv, std::string_view name, std::string_view version,
                                       std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
    } else if (argument == "--version") {
      std::printf("%.*s %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(version.size()),
                  version.data());
    } else {
      continue;
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
  }
  return std::nullopt;
}

std::optional<int> answer_command_line(int argc, char** argv, std::string_view name, std::string_view usage) {
  return answer_command_line(argc, argv, name, version, usage);
}

}  // namespace textrt
