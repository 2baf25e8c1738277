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

// An ordinary file (not hidden, no directory, no device) that matches, and
// its place.
struct Match {
  dn::Entry entry;
  dn::HostPlace place;
};

// The ordinary files that match the last component of full, in the order of
// the directory, each with its place in the folder found. A missing
// directory gives none.
std::vector<Match> matching_files(const dn::FullName& full, Code& code) {
  std::vector<Match> found;
  code = Code::none;
  auto wanted = [](const dn::Entry& e) { return e.ordinary && !e.hidden; };
  if (full.wildcard) {
    dn::Listing listing;
    code = dn::list_folder(full, listing);
    for (dn::Entry& e : listing.entries) {
      if (!wanted(e) || !dn::matches(e.dos_name, full.last)) continue;
      dn::HostPlace place = listing.place_of(e);
      found.push_back(Match{.entry = std::move(e), .place = std::move(place)});
    }
    return found;
  }
  Match match;
  const Code lookup = full.last.empty() ? Code::file_not_found : dn::find_entry(full, match.entry, match.place);
  if (lookup != Code::none && lookup != Code::file_not_found) code = lookup;
  if (lookup == Code::none && wanted(match.entry)) found.push_back(std::move(match));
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
  Code code = Code::none;
  const std::vector<Match> found = matching_files(full, code);
  if (code != Code::none && code != Code::path_not_found) detail::fail(code);
  if (found.empty()) detail::fail(Code::file_not_found);
  for (const auto& [e, place] : found) {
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
  // A folder that is missing or cannot be read holds no match.
  Code ignored = Code::none;
  const std::vector<Match> found = matching_files(full, ignored);
  return found.empty() ? Text() : Text(found.front().entry.dos_name);
}

}  // namespace textrt
