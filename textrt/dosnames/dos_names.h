// DOS names over the host file system: name expansion, and how DOS 8.3 names
// reach host files through the drive table (drives.h), the folder view
// (folder_view.h, which host name each DOS name is seen as) and paths
// resolved beneath their drive's root (beneath.h). Linked into the library,
// the command interpreter and the archiver adapters, so that all of them see
// the same names. Functions return Code::none or the failure code of what
// went wrong; they raise nothing, so that programs outside the library can
// use them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/codes.h"
#include "textrt/dosnames/beneath.h"
#include "textrt/dosnames/drives.h"

namespace textrt::dosnames {

// A DOS name expanded to a full name: drive, directories from the root and
// last component, in capitals and shaped to 8.3 (see expand_name).
struct FullName {
  char drive = 'C';                     // 'A' to 'Z'
  std::vector<std::string> directories;  // components from the root, capitals, 8.3 shaped
  std::string last;                      // final component, may be empty, may hold * or ?
  bool wildcard = false;                 // the last component holds * or ?
  bool typed_host = false;               // last is the DOS name of a host file typed by its host name
  std::string text() const;              // "C:\\DIR\\NAME.EXT"
};

// Expands name: the drive (device_unavailable when it does not exist; the
// current drive when none is given), the current directory of the drive (a
// name without a leading separator starts there; see drives.h), capitals
// (a-z and the eight letter pairs of code page 437),
// bad characters (bad_file_name: codes below 32 and " + , : ; < = > [ ] |),
// . and .., the 8.3 shape of each component (a ninth character of the name
// part without a dot starts the extension, the extension keeps three
// characters, a second dot is a bad_file_name), a full name of at most 129
// characters (else bad_file_name), the wildcard flag. Spaces directly before
// the dot of a component or at its end only fill the name part or extension
// and are dropped: "ABC     .DIZ" is ABC.DIZ.
// A ".." above the root of the drive gives path_not_found; out is still
// filled then (the ".." stays at the root), so that callers can check other
// things first. bad_file_name and device_unavailable take precedence over
// path_not_found. A name ending in a separator, "." or ".." names a
// directory and leaves last empty.
[[nodiscard]] Code expand_name(std::string_view name, FullName& out);

// Expands the name of a file that may exist, as expand_name does, but a
// last component that is no valid DOS name and names an existing host file
// of its folder, as typed (its code page 437 text as UTF-8) or else as the
// one host name equal to it without regard to case, stands for that file:
// last is then the DOS name the file is seen as (its plain name or alias)
// and typed_host is set. Every operation on an existing file reaches it so;
// new_file_place and open_for_output refuse it (bad_file_name), so that no
// file is ever created or written under a host name typed. A name that is
// a valid DOS name, or names no host file, expands as expand_name has it.
[[nodiscard]] Code expand_file_name(std::string_view name, FullName& out);

// One directory entry seen from the DOS side.
struct Entry {
  std::string dos_name;    // "NAME.EXT" or "NAME", capitals: the plain name or the alias
  std::string host_name;   // the host's name of it
  bool directory = false;
  bool ordinary = false;   // a regular file (a link inside the drive counts as what it points to)
  bool hidden = false;     // host name starting with '.'
  bool read_only = false;  // owner write bit clear
  bool link = false;       // the host entry is a symbolic link
  std::uint64_t hard_links = 1;  // of the file itself
  std::uint64_t size = 0;
  std::time_t modified = 0;
};

// Whether an entry is seen under an alias rather than as its own name (a
// host name that is no valid DOS name, or the twin of a plain name).
[[nodiscard]] bool seen_under_alias(const Entry& entry);

// Resolves the directory part of a full name to a host folder beneath the
// drive's root (each component the host name seen as it). path_not_found
// when it does not exist or leads out of the drive.
[[nodiscard]] Code host_directory(const FullName& name, HostPlace& folder);
// The entries of a host folder seen from the DOS side, in host byte order:
// each host name under its plain name or its alias (folder_view.h). A link
// whose target is missing or outside the drive has no kind (neither
// ordinary nor a directory). Code::none, or the code of a folder that
// cannot be read.
[[nodiscard]] Code list_directory(const HostPlace& folder, std::vector<Entry>& entries);
// The entries of the folder of a full name's directories, found and read
// once: the folder stays open with the listing, and the place of each entry
// is in that very folder.
struct FolderEntries {
  HostPlace folder;            // the folder listed
  std::vector<Entry> entries;  // as list_directory gives them
  std::shared_ptr<const HeldFolder> held = {};  // the folder, open
  // The place of one of the entries, in the folder held.
  [[nodiscard]] HostPlace place_of(const Entry& entry) const;
};
// Lists the folder of name's directories (its last component is not looked
// at). path_not_found when the folder does not exist or leads out of the
// drive, else the code of a folder that cannot be read.
[[nodiscard]] Code list_folder(const FullName& name, FolderEntries& listing);
// Whether an 8.3 DOS name matches a pattern component with * and ? as DOS
// matches them (name part and extension separately).
bool matches(std::string_view dos_name, std::string_view pattern);
// Finds the last component of name in its host folder. Returns Code::none
// and fills entry and place, file_not_found when it is missing,
// path_not_found when the folder is.
[[nodiscard]] Code find_entry(const FullName& name, Entry& entry, HostPlace& place);
// The place where a new file of this name is created: its host folder and
// the DOS name in capitals as UTF-8 ("CAFÉ.DIZ"). bad_file_name when the last
// component is no name a file can have (empty, a wildcard, an empty name
// part, or a host name typed).
[[nodiscard]] Code new_file_place(const FullName& name, HostPlace& place);

}  // namespace textrt::dosnames
