// The host names behind DOS names: host_name_of, dos_name_of_host,
// rename_to_host_name.
#include "textrt/host_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/dosnames/name_lookup.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/file_names.h"
#include "textrt/internal/files.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::Holders;

// A name a host folder may hold: not empty, no '/' or NUL, not "." or "..".
bool host_name_possible(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A name a file the system renames may take: one a folder may hold, valid
// UTF-8, and not hidden.
bool host_name_allowed(std::string_view name) {
  return host_name_possible(name) && name.front() != '.' && dn::is_valid_utf8(name);
}

}  // namespace

HostName host_name_of(const Text& name, Place where) {
  detail::CallPlace call(where);
  dn::Entry entry;
  static_cast<void>(detail::place_of_entry(name, entry, detail::EntryKinds::files_and_folders));
  const std::optional<std::string> spelled = dn::dos_spelling(entry.host_name);
  return HostName{.name = entry.host_name,
                  .seen_under_alias = !spelled || *spelled != entry.dos_name,
                  .shown = Text(dn::host_name_in_code_page(entry.host_name))};
}

Text dos_name_of_host(const std::string& host_name, Place where) {
  detail::CallPlace call(where);
  if (!host_name_possible(host_name)) return Text();
  Code deferred = Code::none;
  const dn::FullName current = detail::expand_or_fail("*.*", deferred);
  dn::HostPlace folder;
  if (dn::host_directory(current, folder) != Code::none) return Text();
  const dn::Descriptor open(dn::open_place(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!open.valid()) return Text();
  // Most host names asked for are not there: that costs one look.
  struct stat st {};
  if (::fstatat(open.get(), host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Text();
  // Nearly always it is seen under its plain name or its first alias: the
  // one lookup, which a kept folder answers without a read, says whether
  // that name reaches it. Only a name taken by another (a twin, an alias
  // of the same hash) costs the folder's names.
  for (const std::string& candidate : {dn::plain_name(host_name), dn::alias_of(host_name, 0)}) {
    std::string reached;
    if (!candidate.empty() && dn::find_host_name(open.get(), candidate, reached) == Code::none &&
        reached == host_name) {
      return Text(candidate);
    }
  }
  dn::FolderNames names;
  if (names.read(open.get()) != Code::none) return Text();
  for (const dn::SeenName& seen : dn::seen_names(names.names())) {
    if (seen.host_name == host_name) return Text(seen.dos_name);
  }
  return Text();
}

void rename_to_host_name(const Text& old_name, const std::string& host_name, Place where) {
  detail::CallPlace call(where);
  if (!host_name_allowed(host_name) || host_name.size() > 255) detail::fail(Code::bad_file_name);
  dn::Entry entry;
  const dn::HostPlace place = detail::place_of_entry(old_name, entry, detail::EntryKinds::files);
  struct stat st {};
  const bool exists = detail::file_status(place, st);
  Code deferred = Code::none;
  if (detail::open_elsewhere(detail::expand_or_fail(old_name, deferred).text(), exists ? &st : nullptr,
                             Holders::any_open_file)) {
    detail::fail(Code::file_already_open);
  }
  if (const Code code = dn::rename_host_file(place, place.folder().below(host_name)); code != Code::none) {
    detail::fail(code);
  }
}

}  // namespace textrt
