// Files by their host names below the current folder: listing, looking at,
// moving and removing entries, a file's time, numbered backups by host name,
// work folders, and whether the folder can still be worked in.
#include "textrt/host_files.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <unordered_map>

#include "textrt/dosnames/beneath.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/dosnames/host_paths.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"
#include "textrt/internal/host_files.h"
#include "textrt/system/dos_text.h"

namespace textrt {
namespace {

namespace dn = dosnames;

// The current folder's host place.
dn::HostPlace current_place() {
  Code deferred = Code::none;
  const dn::FullName here = detail::expand_or_fail(".", deferred);
  // A code left in deferred is raised here, before folder_of is given the name.
  detail::or_fail(deferred);
  return detail::or_fail(dn::folder_of(here));
}

HostKind kind_of(dn::HostKind kind) {
  switch (kind) {
    case dn::HostKind::file: return HostKind::file;
    case dn::HostKind::link: return HostKind::link;
    case dn::HostKind::folder: return HostKind::folder;
    case dn::HostKind::other: return HostKind::other;
    // No default: a compiler that checks switches can point out a new kind, and a value outside
    // the list also ends up as missing.
    case dn::HostKind::missing: break;
  }
  return HostKind::missing;
}

HostFile host_file_of(std::string name, const dn::HostStatus& status) {
  // Read before the initialiser below moves name away.
  const bool hidden = dn::is_hidden_name(name);
  return HostFile{.host_name = std::move(name),
                  .dos_name = {},
                  .aliased = false,
                  .kind = kind_of(status.kind),
                  .hidden = hidden,
                  .own = status.own,
                  .read_only = status.read_only,
                  .links = status.links,
                  .size = status.size,
                  .modified = status.modified,
                  .changed = status.changed,
                  .identity = status.inode};
}

}  // namespace

namespace detail {

// The N of a host name that is base.~N~, else 0.
std::uint64_t backup_number(std::string_view name, std::string_view base) {
  // The shortest ending, ".~1~", has four characters. The check also keeps rest.size() - 3 below
  // from wrapping, as it would for an ending of just ".~". For base "A.TXT" and name "A.TXT.~12~",
  // rest is ".~12~", and substr(2, 2) leaves "12".
  if (name.size() < base.size() + 4 || !name.starts_with(base)) return 0;
  std::string_view rest = name.substr(base.size());
  if (!rest.starts_with(".~") || !rest.ends_with("~")) return 0;
  rest = rest.substr(2, rest.size() - 3);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  // The digits must fill the whole of rest: "1x" stops early, and a number too big for 64 bits
  // sets error. A leading zero is refused too, so 0 can only mean that the name is no backup of
  // base.
  return error == std::errc() && end == rest.data() + rest.size() && !rest.empty() && rest[0] != '0' ? number : 0;
}

dn::Descriptor open_current_folder() {
  // O_PATH gives a descriptor that serves as the starting point for lookups below the folder, not
  // for reading it, so read permission on the folder itself is not needed. O_DIRECTORY makes the
  // open fail on anything but a folder.
  dn::Descriptor folder(dn::open_place(current_place(), O_PATH | O_DIRECTORY));
  if (!folder.valid()) fail(system::code_for_errno(system::open_folder_errors, errno));
  return folder;
}

}  // namespace detail

std::vector<HostFile> list_host_files(const std::string& folder, Place where) {
  detail::CallPlace call(where);
  const dn::Descriptor here = detail::open_current_folder();
  std::vector<dn::HostEntry> entries;
  detail::or_fail(dn::list_host_entries(here.get(), folder, entries));
  // Sorted by name, so that the result does not follow the order in which the folder happens to
  // give its entries.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // These are views of the strings in entries, so they are taken only after the sort, which moves
  // those strings about.
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const dn::HostEntry& entry : entries) names.push_back(entry.name);
  std::unordered_map<std::string_view, std::string> seen;
  std::vector<dn::SeenName> seen_names = dn::seen_names(names);
  for (dn::SeenName& name : seen_names) seen.emplace(name.host_name, std::move(name.dos_name));
  std::vector<HostFile> files;
  files.reserve(entries.size());
  for (dn::HostEntry& entry : entries) {
    HostFile file = host_file_of(std::move(entry.name), entry.status);
    if (const auto found = seen.find(file.host_name); found != seen.end()) {
      // Aliased means that the DOS name differs from the one plain_name gives. A host name with no
      // DOS name keeps the empty dos_name and the false set by host_file_of.
      file.aliased = found->second != dn::plain_name(file.host_name);
      file.dos_name = Text(found->second);
    }
    files.push_back(std::move(file));
  }
  return files;
}

HostFile host_file(const std::string& path, Place where) {
  detail::CallPlace call(where);
  const dn::Descriptor here = detail::open_current_folder();
  dn::HostStatus status;
  detail::or_fail(dn::host_status(here.get(), path, status));
  const std::size_t slash = path.rfind('/');
  // Only the last part of the path becomes host_name: "a/b.txt" gives "b.txt". The dos_name stays
  // empty and aliased false, since no folder is listed here to work them out.
  return host_file_of(slash == std::string::npos ? path : path.substr(slash + 1), status);
}

void move_host_file(const std::string& from, const std::string& to, Place where) {
  detail::CallPlace call(where);
  // The unnamed descriptor lives until the whole statement ends, so the number from get() stays
  // open throughout the move. The two functions below rely on the same.
  detail::or_fail(dn::move_host_entry(detail::open_current_folder().get(), from, to));
}

void remove_host_file(const std::string& path, Place where) {
  detail::CallPlace call(where);
  detail::or_fail(dn::remove_host_entry(detail::open_current_folder().get(), path));
}

void set_host_file_time(const std::string& path, FileTime time, Place where) {
  detail::CallPlace call(where);
  detail::or_fail(dn::set_host_time(detail::open_current_folder().get(), path, time));
}

// Gives one more than the highest backup number in the file's folder. With "sub/A.TXT.~1~" and
// "sub/A.TXT.~3~" there, "sub/A.TXT" gives "sub/A.TXT.~4~": gaps are not filled, and with no
// backups the number is 1. Only the name is made; no entry is created or moved.
std::string backup_name_for(const std::string& path, Place where) {
  detail::CallPlace call(where);
  if (!dn::is_host_path(path)) detail::fail(Code::bad_file_name);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<dn::HostEntry> entries;
  detail::or_fail(dn::list_host_entries(detail::open_current_folder().get(), folder, entries));
  std::uint64_t highest = 0;
  for (const dn::HostEntry& entry : entries) highest = std::max(highest, detail::backup_number(entry.name, name));
  const std::string backup = name + ".~" + std::to_string(highest + 1) + "~";
  // The ending makes the name longer than the one in the checked path, so the finished name has to
  // pass a check of its own.
  if (!dn::is_host_name(backup)) detail::fail(Code::bad_file_name);
  return folder.empty() ? backup : folder + "/" + backup;
}

WorkFolder make_work_folder(std::string_view prefix, Place where) {
  detail::CallPlace call(where);
  // A prefix has one to seven characters, each one allowed in a name. The cast keeps characters
  // above 127 from arriving as negative numbers.
  if (prefix.empty() || prefix.size() >= 8 ||
      !std::all_of(prefix.begin(), prefix.end(), [](char c) { return system::is_name_character(static_cast<unsigned char>(c)); }))
    detail::fail(Code::bad_file_name);
  const dn::Descriptor here = detail::open_current_folder();
  WorkFolder made;
  detail::or_fail(dn::make_hidden_folder(here.get(), prefix, made.host_name));
  // The folder has to exist before this listing, which works out DOS names from all the names
  // present. If it gives none for the new folder, dos_name stays as it was made.
  for (const HostFile& file : list_host_files()) {
    if (file.host_name == made.host_name) made.dos_name = file.dos_name;
  }
  return made;
}

void empty_work_folder(const std::string& path, Emptying emptying, Place where) {
  detail::CallPlace call(where);
  const dn::Descriptor here = detail::open_current_folder();
  dn::HostStatus status;
  detail::or_fail(dn::host_status(here.get(), path, status));
  if (status.kind == dn::HostKind::missing) detail::fail(Code::file_not_found);
  // Every kind but folder is refused, a link included.
  if (status.kind != dn::HostKind::folder) detail::fail(Code::path_file_access_error);
  if (emptying == Emptying::folder) {
    // Here the folder itself goes along with what it holds.
    detail::or_fail(dn::remove_host_tree(here.get(), path));
    return;
  }
  // The contents alone: each entry, a folder with all it holds.
  std::vector<dn::HostEntry> entries;
  detail::or_fail(dn::list_host_entries(here.get(), path, entries));
  // The entries were listed in full beforehand, so removing them does not disturb the walk. The
  // first failure ends it, and what was removed before stays removed.
  for (const dn::HostEntry& entry : entries) {
    const std::string inner = path + "/" + entry.name;
    detail::or_fail(entry.status.kind == dn::HostKind::folder ? dn::remove_host_tree(here.get(), inner)
                                                      : dn::remove_host_entry(here.get(), inner));
  }
}

std::string host_name_for(const Text& dos_name) { return dn::host_text(dos_name.view()); }

void check_current_folder(Place where) {
  detail::CallPlace call(where);
  const dn::HostPlace place = current_place();
  // Opened for reading, unlike in open_current_folder, so a folder that may not be read fails
  // here. Whatever the cause, the code is path_not_found.
  const dn::Descriptor folder(dn::open_place(place, O_RDONLY | O_DIRECTORY));
  if (!folder.valid()) detail::fail(Code::path_not_found);
  struct statvfs space {};
  // If the file system gives no figures, both checks are passed over and the access check below
  // decides alone.
  if (::fstatvfs(folder.get(), &space) == 0) {
    if ((space.f_flag & ST_RDONLY) != 0) detail::fail(Code::permission_denied);
    // f_bavail counts the blocks open to ordinary users, f_bfree also those held back for root.
    // With 0 and 500, an ordinary user gets disk_full while root goes on.
    if (space.f_bavail == 0 && (::geteuid() != 0 || space.f_bfree == 0)) detail::fail(Code::disk_full);
  }
  // Making or removing entries takes both write and search permission. AT_EACCESS asks for the
  // effective user, the one file operations are judged by, rather than the real one.
  if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    // EROFS gets the same code as the read-only flag above, whichever check notices it.
    detail::fail(errno == EROFS ? Code::permission_denied : Code::path_file_access_error);
  }
}

}  // namespace textrt
