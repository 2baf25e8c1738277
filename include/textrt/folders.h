// Folders on DOS names: searching a folder by pattern and attributes, one
// entry after another; making, removing and changing folders; the current
// folder of a drive; what a file's entry says without opening it.
#pragma once

#include "textrt/place.h"

#include <cstdint>
#include <string>

#include "textrt/text.h"

namespace textrt {

// The attribute bits of a folder entry, as DOS numbered them.
inline constexpr Int16 attribute_read_only = 0x01;
inline constexpr Int16 attribute_hidden = 0x02;
inline constexpr Int16 attribute_system = 0x04;
inline constexpr Int16 attribute_folder = 0x10;
inline constexpr Int16 attribute_archive = 0x20;

// One entry of a folder. name is empty when there was none: the search
// found nothing, or no entry is left. An entry seen under an alias has its
// long name beside it, as later DOS versions listed long names.
struct FolderEntry {
  Text name;               // "NAME.EXT" in capitals, the plain name or the alias; "." and ".."
  Int16 attributes = 0;    // the attribute_ bits
  std::int64_t size = 0;   // bytes; 0 for a folder
  Int16 year = 1980;       // the time of the last change, local time, 1980 to 2107
  Int16 month = 1;
  Int16 day = 1;
  Int16 hour = 0;
  Int16 minute = 0;
  Int16 second = 0;        // even, as a DOS entry holds it
  // The name the host holds, the one a user gave ("Super Tool 48
  // v1.2.zip"): as code page 437 text for the screen, '?' for what it
  // cannot show, and as the host's own bytes (UTF-8).
  Text long_name;
  std::string host_name;
};

// The first entry matching pattern (a name with * and ?; "" or a folder's
// name ending in \ means *.* in it). Ordinary and read-only files always;
// hidden files, system files and folders ("." and ".." among them, in every
// folder but a drive's root) only when attributes asks for them. A folder
// that is missing gives no entry, as find_first does. There is one search
// at a time: a new find_entry_first ends the one before, whose next entries
// are not given any more. Raises Code::bad_file_name (64) for a bad
// character, Code::device_unavailable (68) for a drive that does not exist.
FolderEntry find_entry_first(const Text& pattern, Int16 attributes = 0, Place where = Place::current());
// The next entry of the search find_entry_first began last, in folder
// order; an entry with an empty name when none is left (or none was
// begun).
FolderEntry find_entry_next(Place where = Place::current());

// The entry of one file or folder, named without wildcards, read without
// opening it. Raises Code::bad_file_name (64) for a wildcard or a bad name,
// Code::device_unavailable (68), Code::path_not_found (76) when its folder
// is missing, Code::file_not_found (53) when it is.
FolderEntry file_entry(const Text& name, Place where = Place::current());

// Makes a folder under its DOS name in capitals. Raises
// Code::bad_file_name (64), Code::device_unavailable (68),
// Code::path_not_found (76) when the folder above is missing,
// Code::path_file_access_error (75) when the name exists already (file or
// folder) or the folder may not be written, Code::permission_denied (70)
// on a read-only file system.
void make_folder(const Text& name, Place where = Place::current());
// Removes an empty folder. Raises Code::bad_file_name (64),
// Code::device_unavailable (68), Code::path_not_found (76) when it is
// missing (or is a file), Code::path_file_access_error (75) when it is not
// empty, is a drive's root or the current folder of its drive, or may not
// be removed.
void remove_folder(const Text& name, Place where = Place::current());
// Makes the folder the current folder of its drive (the current drive
// stays C:): names without a leading \ start there. Raises
// Code::bad_file_name (64), Code::device_unavailable (68),
// Code::path_not_found (76) when it is missing or is a file.
void change_folder(const Text& name, Place where = Place::current());
// The current folder of a drive, "C:\" or "C:\GAMES\DOS"; of drive C:,
// the current drive (always C:, as names without a drive are), when drive
// is empty. drive is a letter, optionally with a colon. Raises
// Code::device_unavailable (68) for a drive that does not exist,
// Code::illegal_function_call (5) for anything else.
Text current_folder(const Text& drive = Text(), Place where = Place::current());
// The host path of the current folder of a drive, "/srv/files/Long Folder
// Name" (of drive C: when drive is empty): the drive's host
// folder and the host names of the folders below it. Raises as
// current_folder does, and Code::path_not_found (76) when the folder went
// away.
std::string current_host_folder(const Text& drive = Text(), Place where = Place::current());

}  // namespace textrt
