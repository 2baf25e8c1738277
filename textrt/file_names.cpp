// The operations on files by name: delete_file, rename_file and find_first.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "textrt/files.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::Holders;

// ---------------------------------------------------------------------------
// Directory search

// The ordinary files (not hidden, no directory, no device) that match the
// last component of full, in the order of the directory. A missing directory
// gives none.
std::vector<dn::Entry> matching_files(const dn::FullName& full, dn::HostPlace& dir, Code& code) {
  std::vector<dn::Entry> found;
  code = dn::host_directory(full, dir);
  if (code != Code::none || full.last.empty()) return found;
  auto wanted = [](const dn::Entry& e) { return e.ordinary && !e.hidden; };
  if (full.wildcard) {
    std::vector<dn::Entry> entries;
    code = dn::list_directory(dir, entries);
    for (dn::Entry& e : entries) {
      if (wanted(e) && dn::matches(e.dos_name, full.last)) found.push_back(std::move(e));
    }
    return found;
  }
  dn::Entry entry;
  dn::HostPlace place;
  const Code lookup = dn::find_entry(full, entry, place);
  if (lookup != Code::none && lookup != Code::file_not_found) code = lookup;
  if (lookup == Code::none && wanted(entry)) found.push_back(entry);
  return found;
}

std::string full_name_of(const dn::FullName& full, const std::string& dos_name) {
  dn::FullName named = full;
  named.last = dos_name;
  return named.text();
}

// The status of the file a place names (a link followed beneath its drive),
// to tell it among open files; false when there is none.
bool file_status(const dn::HostPlace& place, struct stat& st) {
  const dn::Descriptor file(dn::open_place(place, O_PATH));
  return file.valid() && ::fstat(file.get(), &st) == 0;
}

}  // namespace

void delete_file(const Text& pattern, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dn::FullName full = detail::expand_or_fail(pattern, deferred);
  if (deferred != Code::none) detail::fail(Code::file_not_found);
  dn::HostPlace dir;
  Code code = Code::none;
  const std::vector<dn::Entry> found = matching_files(full, dir, code);
  if (code != Code::none && code != Code::path_not_found) detail::fail(code);
  if (found.empty()) detail::fail(Code::file_not_found);
  for (const dn::Entry& e : found) {
    const dn::HostPlace place = dir.below(e.host_name);
    struct stat st {};
    const bool exists = file_status(place, st);
    if (detail::open_elsewhere(full_name_of(full, e.dos_name), exists ? &st : nullptr, Holders::any_open_file)) {
      detail::fail(Code::file_already_open);
    }
    if (e.read_only) detail::fail(Code::path_file_access_error);
    if (const Code removed = dn::remove_host_file(place); removed != Code::none) detail::fail(removed);
  }
}

void rename_file(const Text& old_name, const Text& new_name, Place where) {
  detail::CallPlace place(where);
  Code new_deferred = Code::none;
  Code old_deferred = Code::none;
  const dn::FullName new_full = detail::expand_or_fail(new_name, new_deferred);
  const dn::FullName old_full = detail::expand_or_fail(old_name, old_deferred);
  if (new_full.wildcard || old_full.wildcard) detail::fail(Code::bad_file_name);
  if (new_full.last.empty() || old_full.last.empty()) detail::fail(Code::bad_file_name);
  // A file open under any number is not renamed: one open for input keeps
  // its name, and one open for output too, so that its record keeps naming
  // it.
  if (detail::open_elsewhere(old_full.text(), nullptr, Holders::any_open_file)) detail::fail(Code::file_already_open);
  if (old_full.drive != new_full.drive) detail::fail(Code::rename_across_disks);
  if (old_deferred != Code::none) detail::fail(Code::path_not_found);
  dn::Entry old_entry;
  dn::HostPlace old_place;
  if (const Code code = dn::find_entry(old_full, old_entry, old_place); code != Code::none) detail::fail(code);
  // The same file open under another of its names.
  struct stat st {};
  const bool exists = file_status(old_place, st);
  if (detail::open_elsewhere(old_full.text(), exists ? &st : nullptr, Holders::any_open_file)) {
    detail::fail(Code::file_already_open);
  }
  if (new_deferred != Code::none) detail::fail(Code::path_not_found);
  dn::Entry new_entry;
  dn::HostPlace new_place;
  const Code new_code = dn::find_entry(new_full, new_entry, new_place);
  if (new_code == Code::none) detail::fail(Code::file_already_exists);
  if (new_code != Code::file_not_found) detail::fail(new_code);
  if (const Code code = dn::new_file_place(new_full, new_place); code != Code::none) detail::fail(code);
  // The file keeps its kind: the entry itself moves, a link stays a link.
  if (const Code code = dn::rename_host_file(old_place, new_place); code != Code::none) detail::fail(code);
}

Text find_first(const Text& pattern, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  dn::FullName full = detail::expand_or_fail(pattern, deferred);
  if (deferred != Code::none) return Text();
  if (full.last.empty()) {
    full.last = "*.*";
    full.wildcard = true;
  }
  dn::HostPlace dir;
  // A folder that is missing or cannot be read holds no match.
  Code ignored = Code::none;
  const std::vector<dn::Entry> found = matching_files(full, dir, ignored);
  return found.empty() ? Text() : Text(found.front().dos_name);
}

}  // namespace textrt
