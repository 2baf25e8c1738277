/*
 * Keeps the failure state of a run, raises failures as C++ exceptions and words the report for
 * them. raise_failure records code and place in failure_state and then throws, so that a handler
 * can still ask for both after the stack has unwound. The detail functions serve the run:
 * failures_start resets the state, handler_takes decides whether a failure goes to the handler,
 * run_handler enters it, and write_default_report prints the message and address.
 */
#include "textrt/failures.h"

#include <cstdio>
#include <string>

#include "textrt/internal/failures.h"
#include "textrt/internal/run.h"
#include "textrt/internal/screen.h"

namespace textrt {
namespace {

struct Entry {
  Code code;
  const char* message;
};

constexpr Entry failure_table[] = {
    {Code::syntax_error, "Syntax error"},
    {Code::illegal_function_call, "Illegal function call"},
    {Code::overflow, "Overflow"},
    {Code::out_of_memory, "Out of memory"},
    {Code::subscript_out_of_range, "Subscript out of range"},
    {Code::duplicate_definition, "Duplicate definition"},
    {Code::division_by_zero, "Division by zero"},
    {Code::type_mismatch, "Type mismatch"},
    {Code::out_of_string_space, "Out of string space"},
    {Code::string_formula_too_complex, "String formula too complex"},
    {Code::device_timeout, "Device timeout"},
    {Code::device_fault, "Device fault"},
    {Code::out_of_paper, "Out of paper"},
    {Code::variable_required, "Variable required"},
    {Code::internal_error, "Internal error"},
    {Code::bad_file_name_or_number, "Bad file name or number"},
    {Code::file_not_found, "File not found"},
    {Code::bad_file_mode, "Bad file mode"},
    {Code::file_already_open, "File already open"},
    {Code::device_io_error, "Device I/O error"},
    {Code::file_already_exists, "File already exists"},
    {Code::bad_record_length, "Bad record length"},
    {Code::disk_full, "Disk full"},
    {Code::input_past_end_of_file, "Input past end of file"},
    {Code::bad_record_number, "Bad record number"},
    {Code::bad_file_name, "Bad file name"},
    {Code::too_many_files, "Too many files"},
    {Code::device_unavailable, "Device unavailable"},
    {Code::communication_buffer_overflow, "Communication-buffer overflow"},
    {Code::permission_denied, "Permission denied"},
    {Code::disk_not_ready, "Disk not ready"},
    {Code::disk_media_error, "Disk-media error"},
    {Code::feature_unavailable, "Feature unavailable"},
    {Code::rename_across_disks, "Rename across disks"},
    {Code::path_file_access_error, "Path/File access error"},
    {Code::path_not_found, "Path not found"},
    {Code::feature_removed, "Feature removed"},
    {Code::unprintable_error, "Unprintable error"},
};
// Ties the table to 38 entries: a code added or dropped has to change this number too.
static_assert(sizeof(failure_table) / sizeof(failure_table[0]) == 38);

// The failure state of the run: one per process.
struct FailureState {
  FailureCode current_code = 0;
  FailureHandler handler = nullptr;
  // Set when the handler is entered, and never cleared again in the run: a
  // handler is entered once at most.
  bool handling = false;
  // The place of the call that raised the current failure.
  bool placed = false;
  // Means something only while placed is true.
  Place where;
};
FailureState failure_state;

// Unwinds from set_failure_handler() without a handler while the handler runs.
struct HandlerRemoved {};

}  // namespace

std::string_view failure_message(FailureCode code) {
  // A code that matches no entry gives an empty view, which raise_failure uses as its test for a
  // valid code.
  for (const Entry& entry : failure_table) {
    if (number(entry.code) == code) return entry.message;
  }
  return {};
}

std::string failure_address(const Place& where) {
  // FNV-1a over the file, line and column of the call: fixed for a call place.
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      // The product wraps modulo 2^32, as unsigned arithmetic does; the hash relies on it.
      hash *= 16777619u;
    }
  };
  mix(where.file_name());
  mix(":" + std::to_string(where.line()) + ":" + std::to_string(where.column()));
  char buffer[16];
  // The upper half of the hash comes first, each half padded to four digits: 0x0012ABCD gives
  // "0012:ABCD".
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", static_cast<unsigned>(hash >> 16),
                static_cast<unsigned>(hash & 0xFFFFu));
  return buffer;
}

void raise_failure(FailureCode code, Place where) {
  // Only the codes of the failure table can be raised; any other number is
  // an illegal function call.
  if (code < 1 || failure_message(code).empty()) code = number(Code::illegal_function_call);
  // The state is written before the throw and with the code already replaced, so failure_code()
  // agrees with the exception. A raised -1, for example, is seen in both as an illegal function
  // call.
  failure_state.current_code = code;
  failure_state.placed = true;
  failure_state.where = where;
  throw Failure{.code = code, .where = where};
}

void raise_failure(Code code, Place where) { raise_failure(number(code), where); }

FailureCode failure_code() { return failure_state.current_code; }

Place failure_place() { return failure_state.placed ? failure_state.where : Place::current(); }

void set_failure_handler(FailureHandler handler, Place) {
  if (handler == nullptr) {
    failure_state.handler = nullptr;
    // A handler that removes itself does not get control back from this call: the exception
    // unwinds its frames up to run_handler.
    if (failure_state.handling && detail::run_active() && !detail::run_ending()) throw HandlerRemoved{};
    return;
  }
  // handling is left as it is, so a handler installed from within the running one is not entered
  // in the same run.
  failure_state.handler = handler;
  failure_state.current_code = 0;
}

namespace detail {

constinit thread_local OutermostCall outermost_call;

// A failure deep in the library is reported at the program's own call when one is in progress on
// this thread; otherwise the place is this line.
void fail(Code code) { raise_failure(code, outermost_call.active ? outermost_call.where : Place::current()); }

// Replacing the whole state also drops the handler and the handling mark of an earlier run.
void failures_start() { failure_state = FailureState{}; }

void set_failure_code(FailureCode code) { failure_state.current_code = code; }

bool handler_takes(const Failure& failure) {
  // The range keeps internal codes such as break_code (-1) away from the handler, and handling
  // keeps out a failure raised by the handler itself.
  return failure.code >= 1 && failure.code <= 255 && failure_state.handler != nullptr && !failure_state.handling &&
         !run_ending();
}

HandlerEnd run_handler() {
  // Set before the call, so that handler_takes already refuses whatever the handler raises. Such a
  // Failure passes through the catch below, which takes HandlerRemoved alone.
  failure_state.handling = true;
  try {
    failure_state.handler();
  } catch (const HandlerRemoved&) {
    return HandlerEnd::removed_itself;
  }
  return HandlerEnd::returned;
}

void write_default_report(const Failure& failure, std::string_view module_name) {
  // For an overflow in module DEMO the pieces join to "Overflow in line No line number in module
  // DEMO at address XXXX:XXXX", with a line break before and after. The address comes from the
  // failure passed in, not from failure_state.
  std::string report = "\r\n";
  report += failure_message(failure.code);
  report += " in ";
  report += "line ";
  report += "No line number in ";
  report += "module ";
  report += module_name;
  report += " at address ";
  report += failure_address(failure.where);
  report += "\r\n";
  standard_output(report);
}

}  // namespace detail
}  // namespace textrt
