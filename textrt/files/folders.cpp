// The folder calls: the search by pattern and attributes, making, removing
// and changing folders, the current folder, a file's entry.
#include "textrt/folders.h"

#include <fcntl.h>

#include <ctime>
#include <string>
#include <vector>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/dosnames/drives.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"

namespace textrt {
namespace {

namespace dn = dosnames;

// The search find_entry_next goes on with: the entries found, and the next.
struct Search {
  std::vector<FolderEntry> found;
  std::size_t next = 0;
};
Search search;

// The date and time of a host time as a DOS entry holds them: local time,
// 1980 to 2107, seconds even.
void set_time(FolderEntry& out, std::time_t modified) {
  std::tm parts{};
  if (::localtime_r(&modified, &parts) == nullptr || parts.tm_year < 80) return;  // 1980-01-01 00:00:00
  if (parts.tm_year > 207) {
    parts.tm_year = 207;
    parts.tm_mon = 11;
    parts.tm_mday = 31;
    parts.tm_hour = 23;
    parts.tm_min = 59;
    parts.tm_sec = 59;
  }
  out.year = static_cast<Int16>(parts.tm_year + 1900);
  out.month = static_cast<Int16>(parts.tm_mon + 1);
  out.day = static_cast<Int16>(parts.tm_mday);
  out.hour = static_cast<Int16>(parts.tm_hour);
  out.minute = static_cast<Int16>(parts.tm_min);
  out.second = static_cast<Int16>(parts.tm_sec / 2 * 2);
}

// Attributes: read-only from the owner's write bit, hidden from a leading
// dot, the folder bit, and the archive bit on every file (Linux keeps no
// such bit; a file server shows new and changed files with it). No host
// entry is a system file.
FolderEntry folder_entry(const dn::Entry& entry) {
  FolderEntry out;
  out.name = Text(entry.dos_name);
  if (entry.read_only) out.attributes |= attribute_read_only;
  if (entry.hidden) out.attributes |= attribute_hidden;
  if (entry.directory) out.attributes |= attribute_folder;
  if (entry.ordinary) out.attributes |= attribute_archive;
  out.size = entry.directory ? 0 : static_cast<std::int64_t>(entry.size);
  set_time(out, entry.modified);
  out.long_name = Text(dn::host_name_in_code_page(entry.host_name));
  out.host_name = entry.host_name;
  return out;
}

// Whether a search with these attributes shows the entry: ordinary files
// always, hidden entries and folders when asked; devices, fifos and links
// that lead nowhere never.
bool shown(const dn::Entry& entry, Int16 attributes) {
  if (!entry.ordinary && !entry.directory) return false;
  if (entry.hidden && (attributes & attribute_hidden) == 0) return false;
  if (entry.directory && (attributes & attribute_folder) == 0) return false;
  return true;
}

// "." and ".." of a folder that is no drive's root: folders, with the time
// of the folder itself.
void add_dot_entries(const dn::HostPlace& folder, const std::string& pattern, std::vector<FolderEntry>& found) {
  const dn::Result<struct stat> status = dn::status(folder);
  const std::time_t modified = status.ok() ? status->st_mtime : 0;
  for (const char* name : {".", ".."}) {
    // A pattern matches "." and ".." as DOS matched them: *.* and * and the
    // names themselves.
    const std::string_view n = name;
    if (pattern != "*.*" && pattern != "*" && pattern != n) continue;
    FolderEntry entry;
    entry.name = Text(name);
    entry.attributes = attribute_folder;
    set_time(entry, modified);
    entry.long_name = Text(name);
    entry.host_name = name;
    found.push_back(std::move(entry));
  }
}

// The expanded name of one file or folder: a missing folder above it, or a
// wildcard, fails.
dn::FullName expanded_name(const Text& name) {
  Code deferred = Code::none;
  dn::FullName full = detail::expand_or_fail(name, deferred);
  detail::or_fail(deferred);
  if (full.wildcard) detail::fail(Code::bad_file_name);
  return full;
}

// The full name of a folder: the directories with the last component among
// them.
dn::FullName as_folder(dn::FullName full) {
  if (!full.last.empty()) {
    full.directories.push_back(full.last);
    full.last.clear();
  }
  return full;
}

// The host folder a name leads to: path_not_found for a missing folder
// above it, a missing name or one that is no folder.
dn::HostPlace existing_folder(const dn::FullName& full) {
  // The root, or a name ending in \, . or ..: a folder by its path.
  if (full.last.empty()) return detail::or_fail(dn::folder_of(full));
  dn::Result<dn::Found> found = dn::find(full);
  if (found.code() == Code::file_not_found) detail::fail(Code::path_not_found);
  dn::Found folder = detail::or_fail(std::move(found));
  if (!folder.entry.directory) detail::fail(Code::path_not_found);
  return std::move(folder.place);
}

char drive_letter(const Text& drive) {
  const std::string_view d = drive.view();
  if (d.empty()) return 'C';
  if (d.size() > 2 || (d.size() == 2 && d[1] != ':')) detail::fail(Code::illegal_function_call);
  char letter = d[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') detail::fail(Code::illegal_function_call);
  if (dn::drive_root(letter).empty()) detail::fail(Code::device_unavailable);
  return letter;
}

}  // namespace

FolderEntry find_entry_first(const Text& pattern, Int16 attributes, Place where) {
  detail::CallPlace place(where);
  search = Search{};
  Code deferred = Code::none;
  dn::FullName full = detail::expand_or_fail(pattern, deferred);
  if (deferred != Code::none) return FolderEntry{};
  if (full.last.empty()) full.last = "*.*";
  // A folder that is missing or cannot be read holds no entry.
  const dn::Result<dn::HostPlace> folder = dn::folder_of(full);
  if (!folder.ok()) return FolderEntry{};
  if ((attributes & attribute_folder) != 0 && !folder->beneath.empty()) {
    add_dot_entries(*folder, full.last, search.found);
  }
  const dn::Result<std::vector<dn::Entry>> entries = dn::list(*folder);
  for (const dn::Entry& entry : *entries) {
    if (shown(entry, attributes) && dn::matches(entry.dos_name, full.last)) search.found.push_back(folder_entry(entry));
  }
  return find_entry_next(where);
}

FolderEntry find_entry_next(Place where) {
  detail::CallPlace place(where);
  if (search.next >= search.found.size()) return FolderEntry{};
  return search.found[search.next++];
}

FolderEntry file_entry(const Text& name, Place where) {
  detail::CallPlace place(where);
  const dn::FullName full = expanded_name(name);
  if (full.last.empty()) detail::fail(Code::bad_file_name);
  const dn::Found found = detail::or_fail(dn::find(full));
  if (!found.entry.ordinary && !found.entry.directory) detail::fail(Code::file_not_found);
  return folder_entry(found.entry);
}

void make_folder(const Text& name, Place where) {
  detail::CallPlace place(where);
  detail::or_fail(dn::make_folder(expanded_name(name)));
}

void remove_folder(const Text& name, Place where) {
  detail::CallPlace place(where);
  const dn::FullName named = expanded_name(name);
  const dn::HostPlace host = existing_folder(named);
  const dn::FullName full = as_folder(named);
  if (host.beneath.empty()) detail::fail(Code::path_file_access_error);  // a drive's root
  if (dn::current_directory(full.drive) == full.directories) detail::fail(Code::path_file_access_error);
  detail::or_fail(dn::remove_folder(host));
}

void change_folder(const Text& name, Place where) {
  detail::CallPlace place(where);
  const dn::FullName named = expanded_name(name);
  existing_folder(named);  // fails unless the folder is there
  const dn::FullName full = as_folder(named);
  dn::set_current_directory(full.drive, full.directories);
}

Text current_folder(const Text& drive, Place where) {
  detail::CallPlace place(where);
  const char letter = drive_letter(drive);
  std::string text = {letter, ':', '\\'};
  const std::vector<std::string>& components = dn::current_directory(letter);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  return Text(text);
}

std::string current_host_folder(const Text& drive, Place where) {
  detail::CallPlace place(where);
  const char letter = drive_letter(drive);
  dn::FullName current;
  current.drive = letter;
  current.directories = dn::current_directory(letter);
  return detail::or_fail(dn::folder_of(current)).path();
}

}  // namespace textrt
