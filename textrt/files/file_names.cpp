// The operations on files by name (file_names.h): delete_file,
// rename_file, find_first, and a file's time and numbered backup. The host
// names behind DOS names are in host_names.cpp.
#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include <string>
#include <vector>

#include "textrt/file_names.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/file_names.h"
#include "textrt/internal/files.h"
#include "textrt/internal/host_files.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::Holders;

// ---------------------------------------------------------------------------
// Directory search

// An ordinary file (not hidden, no directory, no device) that matches, and
// its place.
using Match = dn::Found;

// The ordinary files that match the last component of full, in the order of
// the directory, each with its place in the folder found. A missing
// directory gives none.
std::vector<Match> matching_files(const dn::FullName& full, Code& code) {
  std::vector<Match> found;
  code = Code::none;
  auto wanted = [](const dn::Entry& e) { return e.ordinary && !e.hidden; };
  if (full.wildcard) {
    dn::Result<dn::FolderEntries> listing = dn::list(full);
    code = listing.code();
    for (dn::Entry& e : listing->entries) {
      if (!wanted(e) || !dn::matches(e.dos_name, full.last)) continue;
      dn::HostPlace place = listing->place_of(e);
      found.push_back(Match{.entry = std::move(e), .place = std::move(place)});
    }
    return found;
  }
  if (full.last.empty()) return found;
  dn::Result<Match> match = dn::find(full);
  if (match.code() != Code::none && match.code() != Code::file_not_found) code = match.code();
  if (match.ok() && wanted(match->entry)) found.push_back(std::move(*match));
  return found;
}

std::string full_name_of(const dn::FullName& full, const std::string& dos_name) {
  dn::FullName named = full;
  named.last = dos_name;
  return named.text();
}

}  // namespace

void delete_file(const Text& pattern, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dn::FullName full = detail::expand_or_fail(pattern, deferred);
  if (deferred != Code::none) detail::fail(Code::file_not_found);
  Code code = Code::none;
  const std::vector<Match> found = matching_files(full, code);
  if (code != Code::none && code != Code::path_not_found) detail::fail(code);
  if (found.empty()) detail::fail(Code::file_not_found);
  for (const auto& [e, place] : found) {
    struct stat st {};
    const bool exists = detail::file_status(place, st);
    if (detail::open_elsewhere(full_name_of(full, e.dos_name), exists ? &st : nullptr, Holders::any_open_file)) {
      detail::fail(Code::file_already_open);
    }
    if (e.read_only) detail::fail(Code::path_file_access_error);
    detail::or_fail(dn::remove(place));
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
  const dn::Found old = detail::or_fail(dn::find(old_full));
  // The same file open under another of its names.
  struct stat st {};
  const bool exists = detail::file_status(old.place, st);
  if (detail::open_elsewhere(old_full.text(), exists ? &st : nullptr, Holders::any_open_file)) {
    detail::fail(Code::file_already_open);
  }
  if (new_deferred != Code::none) detail::fail(Code::path_not_found);
  const Code taken = dn::find(new_full).code();
  if (taken == Code::none) detail::fail(Code::file_already_exists);
  if (taken != Code::file_not_found) detail::fail(taken);
  const dn::HostPlace new_place = detail::or_fail(dn::new_place(new_full));
  // The file keeps its kind: the entry itself moves, a link stays a link.
  detail::or_fail(dn::rename(old.place, new_place));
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
  // A folder that is missing or cannot be read holds no match.
  Code ignored = Code::none;
  const std::vector<Match> found = matching_files(full, ignored);
  return found.empty() ? Text() : Text(found.front().entry.dos_name);
}

FileTime file_time(const Text& name, Place where) {
  detail::CallPlace call(where);
  dn::Entry entry;
  const dn::HostPlace place = detail::place_of_entry(name, entry, detail::EntryKinds::files);
  const struct stat st = detail::or_fail(dn::status(place));
  return static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void set_file_time(const Text& name, FileTime time, Place where) {
  detail::CallPlace call(where);
  dn::Entry entry;
  const dn::HostPlace place = detail::place_of_entry(name, entry, detail::EntryKinds::files);
  FileTime seconds = time / 1000000000;
  FileTime nanoseconds = time % 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    seconds -= 1;
  }
  detail::or_fail(dn::set_modified(
      place, {.tv_sec = static_cast<time_t>(seconds), .tv_nsec = static_cast<long>(nanoseconds)}));
}

Int16 keep_numbered_backup(const Text& name, Place where) {
  detail::CallPlace call(where);
  dn::Entry entry;
  const dn::HostPlace place = detail::place_of_entry(name, entry, detail::EntryKinds::files);
  const dn::HostPlace folder = place.folder();
  const std::vector<dn::Entry> entries = detail::or_fail(dn::list(folder));
  long highest = 0;
  for (const dn::Entry& e : entries) {
    const std::uint64_t number = detail::backup_number(e.host_name, entry.host_name);
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<long>::max())) {
      highest = std::max(highest, static_cast<long>(number));
    }
  }
  // A backup made meanwhile by someone else takes its number: the next one
  // is tried. A rename the folder refuses is refused for every number:
  // it is tried once.
  for (long number = highest + 1; number <= 32767; ++number) {
    const dn::HostPlace backup = folder.below(entry.host_name + ".~" + std::to_string(number) + "~");
    const Code code = dn::rename(place, backup);
    if (code == Code::none) return static_cast<Int16>(number);
    if (code != Code::file_already_exists || !dn::status(backup, dn::Links::not_followed).ok()) detail::fail(code);
  }
  detail::fail(Code::file_already_exists);
}

namespace detail {

bool file_status(const dn::HostPlace& place, struct stat& st) {
  const dn::Result<struct stat> status = dn::status(place);
  if (status.ok()) st = *status;
  return status.ok();
}

dn::HostPlace place_of_entry(const Text& name, dn::Entry& entry, EntryKinds kinds) {
  Code deferred = Code::none;
  const dn::FullName full = expand_or_fail(name, deferred);
  if (full.wildcard || full.last.empty()) fail(Code::bad_file_name);
  if (deferred != Code::none) fail(Code::path_not_found);
  dn::Found found = or_fail(dn::find(full));
  entry = std::move(found.entry);
  const bool wanted = entry.ordinary || (kinds == EntryKinds::files_and_folders && entry.directory);
  if (!wanted) fail(Code::file_not_found);
  return std::move(found.place);
}

}  // namespace detail
}  // namespace textrt
