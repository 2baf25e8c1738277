// What the unit of the operations on files by name offers the other units
// of the library: an existing file or folder found by its DOS name, and the
// status of what a place names.
#pragma once

#include <sys/stat.h>

#include "textrt/dosnames/dos_names.h"
#include "textrt/text.h"

namespace textrt::detail {

// Which kinds of entry a lookup by name takes.
enum class EntryKinds { files, files_and_folders };
// The entry and place of an existing file (or folder, when asked) that a
// name without wildcard names; fails with bad_file_name for a wildcard or a
// name of no entry, path_not_found for a missing folder above it, and
// file_not_found for a missing entry or one of another kind.
[[nodiscard]] dosnames::HostPlace place_of_entry(const Text& name, dosnames::Entry& entry, EntryKinds kinds);
// The status of the file a place names (a link followed beneath its
// drive), to tell it among open files; false when there is none.
[[nodiscard]] bool file_status(const dosnames::HostPlace& place, struct stat& st);

}  // namespace textrt::detail
