// Host entries by their host names, below an open folder: what each is
// without following a link, and the few changes a program makes to them by
// host name (a move that never replaces, a removal of the entry itself, a
// time, a hidden folder of its own). A host path here is relative to the
// folder: host names with '/' between them, never "." or "..", and no link
// on the way is followed, so that nothing reaches out of the folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/codes.h"

namespace textrt::dosnames {

enum class HostKind : unsigned char { missing, file, link, folder, other };

// What an entry is, as lstat(2) gives it.
struct HostStatus {
  HostKind kind = HostKind::missing;
  bool own = false;  // owned by the process's effective user
  bool read_only = false;  // the owner's write bit is clear
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  std::int64_t changed = 0;   // the status change time, which only the system sets
};

// Whether a host name may name an entry: not empty, not "." or "..", no '/'
// or NUL byte, at most 255 bytes.
[[nodiscard]] bool is_host_name(std::string_view name);
// Whether a host path is host names with '/' between them.
[[nodiscard]] bool is_host_path(std::string_view path);

// The folder a host path names below folder_fd ("" is that folder itself),
// opened O_PATH; -1 with errno set (ELOOP for a link on the way, ENOTDIR
// for what is no folder).
[[nodiscard]] int open_host_folder(int folder_fd, std::string_view path);

// The entry a host path names. Code::none with kind missing when it is not
// there; bad_file_name for a path that is no host path; path_not_found when
// a folder on the way is missing or no folder.
[[nodiscard]] Code host_status(int folder_fd, std::string_view path, HostStatus& status);

// Every entry of the folder a host path names, "." and ".." left out, in the
// order the folder gives them.
struct HostEntry {
  std::string name;
  HostStatus status;
};
[[nodiscard]] Code list_host_entries(int folder_fd, std::string_view path, std::vector<HostEntry>& entries);

// Moves the entry from to the name to (both host paths), never replacing
// anything at to (file_already_exists); a link is moved as the link it is.
[[nodiscard]] Code move_host_entry(int folder_fd, std::string_view from, std::string_view to);
// Removes the entry itself when it is no folder: a link goes, not what it
// points to (path_file_access_error for a folder).
[[nodiscard]] Code remove_host_entry(int folder_fd, std::string_view path);
// Sets the modification time of a regular file of one link; anything else
// (a link, a file of several links) is path_file_access_error.
[[nodiscard]] Code set_host_time(int folder_fd, std::string_view path, std::int64_t nanoseconds);

// Makes a new folder ".PREFIX" and random capitals and digits, eight
// characters after the dot in all (".TARV3K9Q"), hidden and for its owner
// alone, in the folder; its host name in name. A prefix of eight
// characters or more is bad_file_name.
[[nodiscard]] Code make_hidden_folder(int folder_fd, std::string_view prefix, std::string& name);
// Removes the folder a host path names with everything in it, never
// following a link; path_file_access_error when it is no folder.
[[nodiscard]] Code remove_host_tree(int folder_fd, std::string_view path);

}  // namespace textrt::dosnames
