// DOS names over the host file system: name expansion, the drive table, and
// how DOS 8.3 names are found among host names. Linked into the library, the
// command interpreter and the archiver adapters, so that all of them see the
// same names. Functions return Code::none or the failure code of what went
// wrong; they raise nothing, so that programs outside the library can use them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/codes.h"

namespace textrt::dosnames {

// A DOS name expanded to a full name: drive, directories from the root and
// last component, in capitals and shaped to 8.3 (see expand_name).
struct FullName {
  char drive = 'C';                     // 'A' to 'Z'
  std::vector<std::string> directories;  // components from the root, capitals, 8.3 shaped
  std::string last;                      // final component, may be empty, may hold * or ?
  bool wildcard = false;                 // the last component holds * or ?
  std::string text() const;              // "C:\\DIR\\NAME.EXT"
};

// Expands name: the drive (device_unavailable when it does not exist; the
// current drive when none is given), the current directory (the root of
// every drive), capitals, bad characters (bad_file_name: codes below 32 and
// " + , : ; < = > [ ] |), . and .., the 8.3 shape of each component (a ninth
// character of the name part without a dot starts the extension, the
// extension keeps three characters, a second dot is a bad_file_name), a full
// name of at most 129 characters (else bad_file_name), the wildcard flag.
// Spaces directly before the dot of a component or at its end only fill the
// name part or extension and are dropped: "ABC     .DIZ" is ABC.DIZ.
// A ".." above the root of the drive gives path_not_found; out is still
// filled then (the ".." stays at the root), so that callers can check other
// things first. bad_file_name and device_unavailable take precedence over
// path_not_found. A name ending in a separator, "." or ".." names a
// directory and leaves last empty.
[[nodiscard]] Code expand_name(std::string_view name, FullName& out);

// The drive table. C: is the host directory the program started in (its
// current directory), more from TEXTRT_DRIVES ("D=/srv/files;E=/mnt/cd"),
// Z: the system drive, the folder of the interpreter and the archivers.
// Returns the host root of a drive, or an empty string when it does not exist.
std::string drive_root(char drive);
// The places the system drive's folder is looked for, in order:
// libexec/textrt beside the running program's bin folder, the running
// program's own folder, libexec/textrt under the prefixes the build was made
// for (its install prefix and the package's).
std::vector<std::string> system_folder_places();
// The system drive's folder: the first of those places that holds the
// interpreter, or an empty string when none does.
std::string system_folder();
// Builds the drive table again from the host's current directory and the
// environment. The table is built at the first use otherwise; the start of a
// run builds it, and tests that change directory call it.
void init_drives();

// One directory entry seen from the DOS side.
struct Entry {
  std::string dos_name;   // "NAME.EXT" or "NAME", capitals
  std::string host_name;  // the host's name of it
  bool directory = false;
  bool ordinary = false;  // a regular file (a link counts as what it points to)
  bool hidden = false;    // host name starting with '.'
  bool read_only = false; // owner write bit clear
  std::uint64_t size = 0;
  std::time_t modified = 0;
};

// The DOS name a host name is seen under: the name upper-cased, without the
// leading '.' of a hidden file. Empty when the host name does not fit 8.3
// once upper-cased (such names are not seen from the DOS side).
std::string dos_name_of(std::string_view host_name);

// Resolves the directory part of a full name to a host directory (each
// component matched without regard to case). path_not_found when it does not
// exist.
[[nodiscard]] Code host_directory(const FullName& name, std::string& host_dir);
// The entries of a host directory seen from the DOS side: only host names
// that fit 8.3 once upper-cased; of names differing only in case the one in
// capitals wins, then the first by byte order (a name that is not hidden wins
// over a hidden one of the same DOS name). In host byte order of names.
[[nodiscard]] std::vector<Entry> list_directory(const std::string& host_dir);
// The same, returning Code::none or the code of a directory that cannot be
// read.
[[nodiscard]] Code list_directory(const std::string& host_dir, std::vector<Entry>& entries);
// Whether an 8.3 DOS name matches a pattern component with * and ? as DOS
// matches them (name part and extension separately).
bool matches(std::string_view dos_name, std::string_view pattern);
// Finds the last component of name in its host directory. Returns
// Code::none and fills entry and host_path, file_not_found when it is
// missing, path_not_found when the directory is.
[[nodiscard]] Code find_entry(const FullName& name, Entry& entry, std::string& host_path);
// The host path under which a new file of this name is created: the host
// directory and the DOS name in capitals. bad_file_name when the last
// component is no name a file can have (empty, a wildcard, or an empty name
// part).
[[nodiscard]] Code new_file_path(const FullName& name, std::string& host_path);

}  // namespace textrt::dosnames
