#include "textrt/failures.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "textrt/files.h"
#include "textrt/host/pty.h"
#include "textrt/host/tones.h"
#include "textrt/screen.h"

namespace textrt {
namespace {

struct Entry {
  FailureCode code;
  const char* message;
};

constexpr Entry failure_table[] = {
    {2, "Syntax error"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {40, "Variable required"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {80, "Feature removed"},
    {255, "Unprintable error"},
};
static_assert(sizeof(failure_table) / sizeof(failure_table[0]) == 38);

constexpr FailureCode illegal_function_call = 5;

// The run state of Part "failures": one per process.
struct RunState {
  FailureCode current_code = 0;
  FailureHandler handler = nullptr;
  bool handling = false;
  int exit_status = 0;
  std::string module_name = "        ";
  bool active = false;
  bool ending = false;
};
RunState state;

thread_local const Place* outermost_place = nullptr;

// Unwinds from end_program to run_program.
struct ProgramEnd {};
// Unwinds from set_failure_handler() without a handler while the handler runs.
struct HandlerRemoved {};
// Unwinds from statement_check when a break was requested.
struct BreakRequest {};

// A command that is running gets the signal too, as a program running at a
// break gets the break: the run waits for it, and it ends at once rather
// than after its work.
void on_break_signal(int signal_number) {
  detail::requests().break_from_signal.store(true);
  detail::requests().break_request.store(true);
  host::pass_signal_to_running_child(signal_number);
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

void write_default_report(const Failure& failure) {
  std::string report = "\r\n";
  report += failure_message(failure.code);
  report += " in ";
  report += "line ";
  report += "No line number in ";
  report += "module ";
  report += state.module_name;
  report += " at address ";
  report += failure_address(failure.where);
  report += "\r\n";
  detail::standard_output(report);
  state.exit_status = 255;
}

// The pause before the key wait: a fixed busy count, as the run-time always had.
void brief_pause() {
  volatile int sink = 0;
  for (int i = 0; i < 200 * 1000; ++i) sink = i;
  (void)sink;
}

void key_wait() {
  detail::standard_output("\r\n");
  detail::standard_output("Hit any key to return to system");
  brief_pause();
  detail::discard_typed_keys();
  detail::wait_for_any_key();
  detail::discard_typed_keys();
  detail::standard_output("\r\n");
}

// Closes every open file; a failing close is reported as any failure at the
// end of a run is, and the remaining files are still released.
void close_files_at_end() {
  try {
    close_all();
  } catch (const Failure& failure) {
    state.current_code = failure.code;
    write_default_report(failure);
    detail::release_all_files();
  }
}

int end_of_run() {
  state.ending = true;
  close_files_at_end();
  host::tones_stop();
  const bool console = detail::stdin_is_console() && detail::stdout_is_console();
  if (state.current_code != 0 && console && !detail::requests().break_from_signal.load()) key_wait();
  detail::screen_finish();
  state.active = false;
  return state.exit_status;
}

int report_and_end(const Failure& failure) {
  state.current_code = failure.code;
  write_default_report(failure);
  return end_of_run();
}

int break_and_end() {
  detail::discard_typed_keys();
  state.current_code = detail::break_code;
  detail::standard_output("*Break*");
  return end_of_run();
}

// Runs the installed handler for the failure; the handler's only ways on are
// end_program, a break or another failure.
int enter_handler(const Failure& failure) {
  state.handling = true;
  try {
    state.handler();
  } catch (const ProgramEnd&) {
    return end_of_run();
  } catch (const Failure& second) {
    return report_and_end(second);
  } catch (const HandlerRemoved&) {
    return report_and_end(failure);
  } catch (const BreakRequest&) {
    return break_and_end();
  }
  // A handler that returns ends the run as end_program does.
  state.current_code = 0;
  return end_of_run();
}

bool handler_takes(const Failure& failure) {
  return failure.code >= 1 && failure.code <= 255 && state.handler != nullptr && !state.handling &&
         !state.ending;
}

}  // namespace

std::string_view failure_message(FailureCode code) {
  for (const Entry& entry : failure_table) {
    if (entry.code == code) return entry.message;
  }
  return {};
}

std::string failure_address(const Place& where) {
  // FNV-1a over the file, line and column of the call: fixed for a call place.
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 16777619u;
    }
  };
  mix(where.file_name());
  mix(":" + std::to_string(where.line()) + ":" + std::to_string(where.column()));
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", static_cast<unsigned>(hash >> 16),
                static_cast<unsigned>(hash & 0xFFFFu));
  return buffer;
}

void raise_failure(FailureCode code, Place where) {
  // Only the codes of the table can be raised; any other is an illegal call.
  if (code < 1 || failure_message(code).empty()) code = illegal_function_call;
  state.current_code = code;
  throw Failure{code, where};
}

FailureCode failure_code() { return state.current_code; }

void set_failure_handler(FailureHandler handler, Place) {
  if (handler == nullptr) {
    state.handler = nullptr;
    if (state.handling && state.active && !state.ending) throw HandlerRemoved{};
    return;
  }
  state.handler = handler;
  state.current_code = 0;
}

void end_program() {
  state.current_code = 0;
  throw ProgramEnd{};
}

void statement_check() {
  detail::Requests& r = detail::requests();
  if (!r.break_request.load(std::memory_order_relaxed) && !r.paused.load(std::memory_order_relaxed)) return;
  while (r.paused.load() && !r.break_request.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (r.break_request.exchange(false)) {
    r.paused.store(false);
    throw BreakRequest{};
  }
}

int run_program(std::string_view module_name, void (*main_routine)()) {
  state = RunState{};
  state.module_name = std::string(module_name.substr(0, 8));
  state.module_name.resize(8, ' ');
  state.active = true;
  install_break_signals();
  detail::screen_start();
  detail::files_start();
  try {
    main_routine();
  } catch (const ProgramEnd&) {
    return end_of_run();
  } catch (const BreakRequest&) {
    return break_and_end();
  } catch (const Failure& failure) {
    if (handler_takes(failure)) return enter_handler(failure);
    return report_and_end(failure);
  } catch (const HandlerRemoved&) {
    // Only raised while the handler runs, which enter_handler catches.
  }
  // A main routine that returns ends the run normally.
  state.current_code = 0;
  return end_of_run();
}

namespace detail {

CallPlace::CallPlace(const Place& where) : outermost_(outermost_place == nullptr) {
  if (outermost_) outermost_place = &where;
}

CallPlace::~CallPlace() {
  if (outermost_) outermost_place = nullptr;
}

void fail(FailureCode code) {
  raise_failure(code, outermost_place != nullptr ? *outermost_place : Place::current());
}

Requests& requests() {
  static Requests shared;
  return shared;
}

bool run_active() { return state.active; }
bool run_ending() { return state.ending; }

}  // namespace detail
}  // namespace textrt
