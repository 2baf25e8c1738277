// The folder calls: the search by pattern and attributes, making, removing
// and changing folders, the current folder, a file's entry.
#include "textrt/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "textrt/dosnames/beneath.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/dosnames/drives.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"
#include "textrt/system/errno_codes.h"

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
  struct stat st {};
  const dn::Descriptor fd(dn::open_place(folder, O_PATH | O_DIRECTORY));
  const std::time_t modified = fd.valid() && ::fstat(fd.get(), &st) == 0 ? st.st_mtime : 0;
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

// The full name of a folder named by name: the directories with the last
// component among them.
dn::FullName folder_name(const Text& name) {
  Code deferred = Code::none;
  dn::FullName full = detail::expand_or_fail(name, deferred);
  if (deferred != Code::none) detail::fail(deferred);
  if (full.wildcard) detail::fail(Code::bad_file_name);
  if (!full.last.empty()) {
    full.directories.push_back(full.last);
    full.last.clear();
  }
  return full;
}

// The host folder and the entry of a name's last component: path_not_found
// for a missing folder above it or a missing name.
dn::Entry existing_folder(const Text& name, dn::HostPlace& place) {
  Code deferred = Code::none;
  const dn::FullName full = detail::expand_or_fail(name, deferred);
  if (deferred != Code::none) detail::fail(deferred);
  if (full.wildcard) detail::fail(Code::bad_file_name);
  dn::Entry entry;
  if (full.last.empty()) {
    // The root, or a name ending in \, . or ..: a folder by its path.
    if (const Code code = dn::host_directory(full, place); code != Code::none) detail::fail(code);
    entry.directory = true;
    return entry;
  }
  const Code code = dn::find_entry(full, entry, place);
  if (code == Code::file_not_found) detail::fail(Code::path_not_found);
  if (code != Code::none) detail::fail(code);
  if (!entry.directory) detail::fail(Code::path_not_found);
  return entry;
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
  dn::HostPlace folder;
  // A folder that is missing or cannot be read holds no entry.
  if (dn::host_directory(full, folder) != Code::none) return FolderEntry{};
  if ((attributes & attribute_folder) != 0 && !folder.beneath.empty()) add_dot_entries(folder, full.last, search.found);
  std::vector<dn::Entry> entries;
  if (dn::list_directory(folder, entries) != Code::none) entries.clear();
  for (const dn::Entry& entry : entries) {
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
  Code deferred = Code::none;
  const dn::FullName full = detail::expand_or_fail(name, deferred);
  if (deferred != Code::none) detail::fail(deferred);
  if (full.wildcard || full.last.empty()) detail::fail(Code::bad_file_name);
  dn::Entry entry;
  dn::HostPlace host;
  if (const Code code = dn::find_entry(full, entry, host); code != Code::none) detail::fail(code);
  if (!entry.ordinary && !entry.directory) detail::fail(Code::file_not_found);
  return folder_entry(entry);
}

void make_folder(const Text& name, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dn::FullName full = detail::expand_or_fail(name, deferred);
  if (deferred != Code::none) detail::fail(deferred);
  if (full.wildcard) detail::fail(Code::bad_file_name);
  if (full.last.empty()) detail::fail(Code::path_file_access_error);  // the root, ".", ".."
  dn::Entry entry;
  dn::HostPlace existing;
  const Code found = dn::find_entry(full, entry, existing);
  if (found == Code::none) detail::fail(Code::path_file_access_error);
  if (found != Code::file_not_found) detail::fail(found);
  dn::HostPlace created;
  if (const Code code = dn::new_file_place(full, created); code != Code::none) detail::fail(code);
  const dn::Descriptor above(dn::open_place(created.folder(), O_PATH | O_DIRECTORY));
  if (!above.valid()) detail::fail(Code::path_not_found);
  const std::string host_name(created.name());
  if (::mkdirat(above.get(), host_name.c_str(), 0777) != 0) detail::fail_for_errno(system::change_folder_errors, errno);
}

void remove_folder(const Text& name, Place where) {
  detail::CallPlace place(where);
  const dn::FullName full = folder_name(name);
  dn::HostPlace host;
  existing_folder(name, host);
  if (host.beneath.empty()) detail::fail(Code::path_file_access_error);  // a drive's root
  if (dn::current_directory(full.drive) == full.directories) detail::fail(Code::path_file_access_error);
  const dn::Descriptor above(dn::open_place(host.folder(), O_PATH | O_DIRECTORY));
  if (!above.valid()) detail::fail(Code::path_not_found);
  const std::string host_name(host.name());
  if (::unlinkat(above.get(), host_name.c_str(), AT_REMOVEDIR) != 0) {
    detail::fail_for_errno(system::change_folder_errors, errno);
  }
}

void change_folder(const Text& name, Place where) {
  detail::CallPlace place(where);
  const dn::FullName full = folder_name(name);
  dn::HostPlace host;
  existing_folder(name, host);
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
  dn::HostPlace folder;
  if (const Code code = dn::host_directory(current, folder); code != Code::none) detail::fail(code);
  return folder.path();
}

}  // namespace textrt
