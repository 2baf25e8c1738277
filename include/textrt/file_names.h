// The operations on files by DOS name: delete_file, rename_file, the search
// for a file (find_first), a file's time and its numbered backup.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/text.h"

namespace textrt {

// Deletes the ordinary files that match (* and ?). Raises
// Code::file_not_found (53) when nothing matches or the folder is missing,
// Code::file_already_open (55) for a file that is open,
// Code::path_file_access_error (75) for a read-only one.
void delete_file(const Text& pattern, Place where = Place::current());
// Renames or moves a file within its drive, never over another. Raises
// Code::bad_file_name (64) for a wildcard, Code::file_not_found (53) when
// the old file is missing, Code::path_not_found (76) for a missing folder,
// Code::file_already_exists (58) when the new name is taken,
// Code::rename_across_disks (74) for two drives, Code::file_already_open
// (55) for an open file.
void rename_file(const Text& old_name, const Text& new_name, Place where = Place::current());
// The DOS name of the first ordinary file that matches, or the empty text.
// Raises Code::bad_file_name (64) for a bad character,
// Code::device_unavailable (68) for a drive that does not exist.
Text find_first(const Text& pattern, Place where = Place::current());

// A file's modification time, in nanoseconds since 1970-01-01 00:00 UTC.
using FileTime = std::int64_t;
// The modification time of the file a DOS name names. Raises
// Code::bad_file_name (64) for a wildcard, Code::file_not_found (53) for a
// missing file or one that is not an ordinary file.
FileTime file_time(const Text& name, Place where = Place::current());
// Gives the file that name names the modification time. A link is never
// followed, nor is a file of more than one hard link changed: both raise
// Code::path_file_access_error (75).
void set_file_time(const Text& name, FileTime time, Place where = Place::current());
// Keeps the file as a numbered backup beside it, as cp --backup=numbered
// names one: its host name followed by .~N~, N one more than the highest
// backup of that name in its folder (1 for the first). Returns N. The file
// itself is renamed, so the name is free afterwards. Raises
// Code::file_not_found (53) when it is missing.
Int16 keep_numbered_backup(const Text& name, Place where = Place::current());

}  // namespace textrt
