// Text files on DOS names, directory search and running commands.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include "textrt/text.h"

namespace textrt {

using FileNumber = Int16;

void open_input(const Text& name, FileNumber number, Place where = Place::current());
void open_output(const Text& name, FileNumber number, Place where = Place::current());
Text read_line(FileNumber number, Place where = Place::current());
Int16 at_end(FileNumber number, Place where = Place::current());
void write_line(FileNumber number, const Text& text, Place where = Place::current());
void close_file(FileNumber number, Place where = Place::current());
void close_all(Place where = Place::current());
void delete_file(const Text& pattern, Place where = Place::current());
void rename_file(const Text& old_name, const Text& new_name, Place where = Place::current());
Text find_first(const Text& pattern, Place where = Place::current());

// A file's modification time, in nanoseconds since 1970-01-01 00:00 UTC.
using FileTime = std::int64_t;
// The modification time of the file a DOS name names (no wildcard: 64; a
// missing file: 53; one that is not an ordinary file: 53).
FileTime file_time(const Text& name, Place where = Place::current());
// Gives the file that name names the modification time; a link is never
// followed (75), nor is a file of more than one hard link changed (75).
void set_file_time(const Text& name, FileTime time, Place where = Place::current());
// Keeps the file as a numbered backup beside it, as cp --backup=numbered
// names one: its host name followed by .~N~, N one more than the highest
// backup of that name in its folder (1 for the first). Returns N. The file
// itself is renamed, so the name is free afterwards; 53 when it is missing.
Int16 keep_numbered_backup(const Text& name, Place where = Place::current());

// Host names behind DOS names. A host file whose own name is no DOS name
// (too long, spaces, two dots, a twin of another in case) is seen under an
// alias; these calls give a program the name the host holds, as UTF-8 bytes.
struct HostName {
  std::string name;       // "Super Tool 48 v1.2.zip"
  bool seen_under_alias;  // false when the DOS name is the host name's own
};
// The host name of the ordinary file a DOS name names (53 when there is
// none, 64 for a wildcard).
HostName host_name_of(const Text& name, Place where = Place::current());
// The DOS name the host file of this name in the current folder is seen
// under (a plain name or an alias), or the empty text when the folder holds
// no such host name, or it is seen under none.
Text dos_name_of_host(const std::string& host_name, Place where = Place::current());
// Renames the file a DOS name names to a host name in its own folder, never
// over an existing one (58). A host name that no file may have (empty,
// holding '/' or a NUL byte, "." or "..", hidden: beginning with '.', no
// valid UTF-8) is 64.
void rename_to_host_name(const Text& old_name, const std::string& host_name, Place where = Place::current());
void run_command(const Text& command, Place where = Place::current());
// The exit status of the last command run_command ran, as a shell gives it:
// the interpreter's exit status (for "/C line", the status of that line's
// command; 1 with "Bad command or file name" for a program that is not
// found), or 128 and the signal's number when a signal ended it (130 for an
// interrupt). 0 before any command; a run_command that fails before its
// command starts leaves it as it was.
[[nodiscard]] int command_status();

// The folder of the outside programs that run_command starts (the command
// interpreter and the archiver adapters; the system drive Z:), and the
// places it was looked for, in order: libexec/textrt beside the program's
// bin folder, the program's own folder, libexec/textrt under the prefixes
// the library was built for. folder is empty when none of them holds the
// interpreter. Needs no run: a program may ask before run_program.
struct SystemFolder {
  std::string folder;
  std::vector<std::string> searched;
};
SystemFolder find_system_folder();

}  // namespace textrt
