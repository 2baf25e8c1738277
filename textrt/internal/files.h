// What the files unit offers the other units of the library: the start of
// the run's files, their release at its end, and the checks the operations
// on files by name share with opening.
#pragma once

#include <sys/stat.h>

#include <string>

#include "textrt/dosnames/dos_names.h"
#include "textrt/text.h"

namespace textrt::detail {

// Start of the run: the drive table, COMSPEC when absent.
void files_start();
// Releases every open file without writing its buffer; the end of a run uses
// it after a close has failed, so that the run still ends.
void release_all_files() noexcept;

// Expands a name for an operation that fails on bad_file_name and
// device_unavailable at once. A path above the root (path_not_found) is
// handed back in deferred for the step that looks the directory up;
// deferred is Code::none otherwise.
[[nodiscard]] dosnames::FullName expand_or_fail(const Text& name, Code& deferred);

// Which open files count as holding a file.
enum class Holders {
  any_open_file,
  outputs_only,
};
// Whether the file is open under some number other than except, counting
// the holders given. st, when given, also finds the file under another name
// of it.
[[nodiscard]] bool open_elsewhere(const std::string& full_name, const struct stat* st, Holders holders,
                                  int except = -1);

}  // namespace textrt::detail
