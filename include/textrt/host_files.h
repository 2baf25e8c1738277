// Files by their host names, for a program that keeps its results beside
// host files under names of their own (a description named after its
// archive's host name) and does its work where the user's files cannot meet
// it (a hidden work folder of its own).
//
// A host path is relative to the current folder: host names, the host's own
// bytes, with '/' between them (".TARV3K9Q/FILE_ID.DIZ"); never "." or
// "..", never an empty name, at most 255 bytes each. No link on the way or
// at the end is ever followed: a link is an entry like any other.
#pragma once

#include "textrt/place.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/files.h"
#include "textrt/text.h"

namespace textrt {

// What an entry is, looked at without following a link.
enum class HostKind : unsigned char { missing, file, link, folder, other };

struct HostFile {
  std::string host_name;          // the entry's own name
  Text dos_name;                  // the DOS name it is seen under (list_host_files only)
  bool aliased = false;           // that DOS name is an alias, not the host name's own
  HostKind kind = HostKind::missing;
  bool hidden = false;            // the name begins with '.'
  bool own = false;               // owned by the run's user
  bool read_only = false;         // its owner may not write it (the DOS side's read-only)
  std::uint64_t links = 0;        // hard links
  std::uint64_t size = 0;         // bytes
  FileTime modified = 0;
  FileTime changed = 0;           // the status change time, which only the system sets
  std::uint64_t identity = 0;     // the host's number of the file (its inode)
};

// Every entry of the folder a host path names ("" is the current folder),
// "." and ".." left out, in host byte order, each with the DOS name it is
// seen under (empty for one seen under none). Raises Code::bad_file_name
// (64) for a bad host path, Code::path_not_found (76) when the folder is
// missing or is no folder.
[[nodiscard]] std::vector<HostFile> list_host_files(const std::string& folder = {}, Place where = Place::current());

// The entry a host path names (kind missing when there is none; dos_name is
// left empty). Raises Code::bad_file_name (64) for a bad host path,
// Code::path_not_found (76) when a folder on the way is missing or is no
// folder.
[[nodiscard]] HostFile host_file(const std::string& path, Place where = Place::current());

// Moves the entry at the host path from to the host path to, in one step
// that never replaces an entry at to (an entry there raises
// Code::file_already_exists (58)); a link moves as the link it is. Raises
// Code::file_not_found (53) when from is missing, Code::bad_file_name (64)
// for a bad host path, Code::path_not_found (76) for a missing folder on
// the way, Code::file_already_exists (58) when the host refuses it (a
// folder that may not be written), Code::illegal_function_call (5) for a
// name the file system cannot hold.
void move_host_file(const std::string& from, const std::string& to, Place where = Place::current());

// Removes the entry at a host path, never a folder (a folder raises
// Code::path_file_access_error (75)): a link goes, not what it points to.
// Raises Code::file_not_found (53) when it is missing.
void remove_host_file(const std::string& path, Place where = Place::current());

// Gives the regular file of one link at a host path the modification time;
// anything else (a link, a file of several links) raises
// Code::path_file_access_error (75).
void set_host_file_time(const std::string& path, FileTime time, Place where = Place::current());

// The host path the next numbered backup of the entry at path takes, as
// cp --backup=numbered names them: path.~N~, N one more than the highest
// backup of that name beside it (1 for the first), without a limit. Raises
// Code::bad_file_name (64) when that name would be longer than a host name may be (255 bytes): the entry
// then has no backup name.
[[nodiscard]] std::string backup_name_for(const std::string& path, Place where = Place::current());

// A hidden folder of the program's own in the current folder, ".PREFIX"
// and random capitals and digits, eight characters after the dot in all
// (".TARV3K9Q"), for its owner alone: the DOS side lists none of it, the
// user's files never meet what it holds, and its DOS name is a plain one
// (TARV3K9Q), which a command line names and a lookup finds at once. A
// prefix of eight characters or more, or of characters no DOS name holds,
// raises Code::bad_file_name (64).
struct WorkFolder {
  std::string host_name;  // ".TARV3K9Q"
  Text dos_name;          // the DOS name it is seen under, for a command line ("TARV3K9Q")
};
[[nodiscard]] WorkFolder make_work_folder(std::string_view prefix, Place where = Place::current());
// Removes what the folder at a host path holds (Emptying::contents) or the
// folder with all it holds (Emptying::folder), never following a link.
// Raises Code::path_file_access_error (75) when it is no folder,
// Code::file_not_found (53) when it is missing.
enum class Emptying : unsigned char { contents, folder };
void empty_work_folder(const std::string& path, Emptying emptying, Place where = Place::current());

// The host name a file the system makes under a DOS name gets: the UTF-8 of
// its characters, as code page 437 has them ("CAF\x90.DIZ" gives
// "CAFÉ.DIZ").
[[nodiscard]] std::string host_name_for(const Text& dos_name);

// Whether the current folder can still be worked in: raises
// Code::path_not_found (76) when it has gone (removed or moved away),
// Code::permission_denied (70) when its file system is read-only,
// Code::path_file_access_error (75) when it may not be written,
// Code::disk_full (61) when its file system has no room left.
void check_current_folder(Place where = Place::current());

}  // namespace textrt
