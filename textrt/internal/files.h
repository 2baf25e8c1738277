// What the files unit offers the other units of the library: the start of
// the run's files, their release at its end, and the checks the operations
// on files by name share with opening.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>

#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/internal/failures.h"
#include "textrt/text.h"

namespace textrt::detail {

// Start of the run: no file open, the buffer size, the drive table.
void files_start();
// Releases every open file without writing its buffer; the end of a run uses
// it after a close has failed, so that the run still ends.
void release_all_files() noexcept;

// Which open files count as holding a file.
enum class Holders {
  any_open_file,
  outputs_only,
};

// A result of the DOS names' face: its value, or its failure raised at
// the place of the program's call (or_fail of a bare code: failures.h).
template <typename T>
T or_fail(dosnames::Result<T> result) {
  if (!result.ok()) fail(result.code());
  return std::move(*result);
}

// Expands a name for an operation that fails on bad_file_name and
// device_unavailable at once. A path above the root (path_not_found) is
// handed back in deferred for the step that looks the directory up;
// deferred is Code::none otherwise.
[[nodiscard]] dosnames::FullName expand_or_fail(const Text& name, Code& deferred);

// Opens a file by name for a number, as open_input and open_output do, in
// one call of the DOS names' face: the checks of an open in their order (a
// number 1 to 255 that no file holds, text, binary or record; a name; no
// wildcard; no path above the root; the file open under no other number as
// holders counts them), then the open the opening asks for
// (careful_files.h); fails as they fail.
[[nodiscard]] dosnames::OpenedFile open_by_name(const Text& name, int number, dosnames::Opening opening,
                                                Holders holders);
// Records number as a text output, opened by open_by_name, that keeps what
// the file holds and writes its lines after it.
void record_appended_output(int number, dosnames::OpenedFile opened);
// The length of an open text file: what the disk holds and, for an output,
// what waits in its buffer (its old contents counted until its first write
// drops them); false when number is no open text file.
[[nodiscard]] bool text_file_length(int number, std::int64_t& length);

// Whether the file is open under some number other than except, counting
// the holders given. st, when given, also finds the file under another name
// of it.
[[nodiscard]] bool open_elsewhere(const std::string& full_name, const struct stat* st, Holders holders,
                                  int except = -1);

}  // namespace textrt::detail
