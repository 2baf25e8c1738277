// The numbered failure codes: the one list every layer names them from.
// This header depends on nothing but the language check of place.h, so that
// the host layer and the outside programs can report a code by name without
// knowing how failures are raised.
#pragma once

#include "textrt/place.h"

#include <cstdint>

namespace textrt {

// A failure code as programs see it: a 16-bit integer, 0 when no failure is
// pending.
using FailureCode = std::int16_t;

enum class Code : FailureCode {
  none = 0,
  syntax_error = 2,
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  subscript_out_of_range = 9,
  duplicate_definition = 10,
  division_by_zero = 11,
  type_mismatch = 13,
  out_of_string_space = 14,
  string_formula_too_complex = 16,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  variable_required = 40,
  internal_error = 51,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  file_already_exists = 58,
  bad_record_length = 59,
  disk_full = 61,
  input_past_end_of_file = 62,
  bad_record_number = 63,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  communication_buffer_overflow = 69,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  feature_unavailable = 73,
  rename_across_disks = 74,
  path_file_access_error = 75,
  path_not_found = 76,
  feature_removed = 80,
  unprintable_error = 255,
};

// The number of a code, as failure_code() and the reports show it.
constexpr FailureCode number(Code code) { return static_cast<FailureCode>(code); }

}  // namespace textrt
