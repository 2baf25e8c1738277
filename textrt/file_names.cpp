// The operations on files by name: delete_file, rename_file and find_first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "textrt/files.h"
#include "textrt/host/dos_names.h"
#include "textrt/host/errno_codes.h"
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
std::vector<dn::Entry> matching_files(const dn::FullName& full, std::string& dir, Code& code) {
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
  std::string path;
  const Code lookup = dn::find_entry(full, entry, path);
  if (lookup != Code::none && lookup != Code::file_not_found) code = lookup;
  if (lookup == Code::none && wanted(entry)) found.push_back(entry);
  return found;
}

std::string full_name_of(const dn::FullName& full, const std::string& dos_name) {
  dn::FullName named = full;
  named.last = dos_name;
  return named.text();
}

std::string join_host(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Moves old_path to new_path without ever replacing a file that is there.
void rename_without_replacing(const std::string& old_path, const std::string& new_path) {
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) detail::fail_for_errno(host::rename_file_errors, error);
  // A file system without the no-replace rename: a new link, then the old
  // name goes; the link itself refuses an existing name.
  if (::link(old_path.c_str(), new_path.c_str()) != 0) {
    detail::fail_for_errno(host::rename_file_errors, errno);
  }
  if (::unlink(old_path.c_str()) != 0) {
    const int unlink_error = errno;
    ::unlink(new_path.c_str());
    detail::fail_for_errno(host::rename_file_errors, unlink_error);
  }
}

}  // namespace

void delete_file(const Text& pattern, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dn::FullName full = detail::expand_or_fail(pattern, deferred);
  if (deferred != Code::none) detail::fail(Code::file_not_found);
  std::string dir;
  Code code = Code::none;
  const std::vector<dn::Entry> found = matching_files(full, dir, code);
  if (code != Code::none && code != Code::path_not_found) detail::fail(code);
  if (found.empty()) detail::fail(Code::file_not_found);
  for (const dn::Entry& e : found) {
    const std::string host_path = join_host(dir, e.host_name);
    struct stat st {};
    const bool exists = ::stat(host_path.c_str(), &st) == 0;
    if (detail::open_elsewhere(full_name_of(full, e.dos_name), exists ? &st : nullptr, Holders::any_open_file)) {
      detail::fail(Code::file_already_open);
    }
    if (e.read_only) detail::fail(Code::path_file_access_error);
    if (::unlink(host_path.c_str()) != 0) detail::fail_for_errno(host::delete_file_errors, errno);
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
  std::string old_path;
  if (const Code code = dn::find_entry(old_full, old_entry, old_path); code != Code::none) detail::fail(code);
  // The same file open under another of its names.
  struct stat st {};
  const bool exists = ::stat(old_path.c_str(), &st) == 0;
  if (detail::open_elsewhere(old_full.text(), exists ? &st : nullptr, Holders::any_open_file)) {
    detail::fail(Code::file_already_open);
  }
  if (new_deferred != Code::none) detail::fail(Code::path_not_found);
  dn::Entry new_entry;
  std::string new_path;
  const Code new_code = dn::find_entry(new_full, new_entry, new_path);
  if (new_code == Code::none) detail::fail(Code::file_already_exists);
  if (new_code != Code::file_not_found) detail::fail(new_code);
  if (const Code code = dn::new_file_path(new_full, new_path); code != Code::none) detail::fail(code);
  rename_without_replacing(old_path, new_path);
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
  std::string dir;
  // A folder that is missing or cannot be read holds no match.
  Code ignored = Code::none;
  const std::vector<dn::Entry> found = matching_files(full, dir, ignored);
  return found.empty() ? Text() : Text(found.front().dos_name);
}

}  // namespace textrt
