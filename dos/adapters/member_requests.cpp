#include "dos/adapters/member_requests.h"

#include <algorithm>

#include "dos/formats/member_names.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/dos_text.h"

namespace dos {

using textrt::system::upper_ascii;

namespace {

namespace dn = textrt::dosnames;

// A member argument as a DOS pattern for the last component: "file_id.diz"
// gives "FILE_ID.DIZ"; any path in it is not used.
bool request_pattern(const std::string& argument, std::string& pattern) {
  const dn::Result<dn::FullName> full = dn::full_name(argument, dn::Naming::dos_name);
  if (!full.ok() || full->last.empty()) return false;
  pattern = full->last;
  return true;
}

// The folders a stored name lies in: its components before the last, but
// for empty ones and "." ("./FILE_ID.DIZ" lies at the top level).
std::size_t depth_of(std::string_view name) {
  std::size_t depth = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t separator = name.find_first_of("/\\", start);
    if (separator == std::string_view::npos) return depth;
    const std::string_view component = name.substr(start, separator - start);
    if (!component.empty() && component != ".") ++depth;
    start = separator + 1;
  }
}

}  // namespace

ArchiveLookup find_archive(const std::string& argument, std::string_view default_extension, Archive& archive) {
  std::string name = argument;
  if (last_component(name).find('.') == std::string_view::npos) name += "." + std::string(default_extension);
  // By its DOS name, or by its host name typed.
  const dn::Result<dn::FullName> full = dn::full_name(name, dn::Naming::or_host_name);
  if (!full.ok() || full->last.empty()) return ArchiveLookup::bad_name;
  if (full->wildcard) return ArchiveLookup::wildcard;
  archive.dos_name = full->last;
  // By its plain name or its alias; a link is followed while it stays inside
  // the drive.
  const dn::Result<dn::Found> found = dn::find_file(*full);
  if (!found.ok()) return ArchiveLookup::not_found;
  archive.host_name = found->entry.host_name;
  archive.aliased = dn::seen_under_alias(found->entry);
  const dn::Result<std::string> host_path = dn::host_path(found->place);
  if (!host_path.ok()) return ArchiveLookup::unreadable;
  archive.host_path = *host_path;
  return ArchiveLookup::found;
}

std::vector<std::size_t> members_matching(const std::vector<Member>& members, std::string_view dos_pattern) {
  std::vector<std::size_t> found;
  for (std::size_t index = 0; index < members.size(); ++index) {
    const std::string name = upper_ascii(last_component(members[index].name));
    if (textrt::system::is_valid_8_3(name) && dn::matches(name, dos_pattern)) found.push_back(index);
  }
  return found;
}

Choice choose_members(const std::vector<Member>& members, const std::vector<std::string>& requests) {
  Choice choice;
  std::vector<std::string> patterns;
  for (const std::string& request : requests) {
    std::string pattern;
    if (!request_pattern(request, pattern)) {
      choice.not_found.push_back(request + " (not a DOS name)");
      continue;
    }
    patterns.push_back(pattern);
  }
  if (requests.empty()) patterns.push_back("*.*");
  std::vector<bool> taken(members.size(), false);
  for (const std::string& pattern : patterns) {
    const std::vector<std::size_t> found = members_matching(members, pattern);
    if (found.empty()) choice.not_found.push_back(pattern);
    for (std::size_t index : found) taken[index] = true;
  }
  for (std::size_t index = 0; index < members.size(); ++index)
    if (taken[index])
      choice.chosen.push_back(Selection{.index = index, .dos_name = upper_ascii(last_component(members[index].name))});
  // A member at the archive's top level comes before one of its name in a
  // folder, as the BBS archives meant it; of one depth, the first stored.
  std::stable_sort(choice.chosen.begin(), choice.chosen.end(), [&](const Selection& a, const Selection& b) {
    return depth_of(members[a.index].name) < depth_of(members[b.index].name);
  });
  return choice;
}

}  // namespace dos
