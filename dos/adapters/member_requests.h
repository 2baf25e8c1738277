// What an adapter's command line asks for, read through DOS names: the
// archive, and the members, picked by DOS patterns over the last component
// of their stored names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/formats/member.h"

namespace dos {

struct Archive {
  std::string dos_name;   // "ABC.ZIP"
  std::string host_path;  // absolute
  std::string host_name = {};  // its host name in its folder, when found
  bool aliased = false;        // seen under an alias, not as its own name
};

enum class ArchiveLookup {
  found,
  bad_name,    // the argument is no DOS name of a file
  wildcard,    // it names more than one archive
  not_found,   // no ordinary file has that name
  unreadable,  // its host path cannot be resolved
};

// Finds the archive an argument names; a name without an extension gets
// default_extension ("ZIP"). archive.dos_name is set from not_found on.
[[nodiscard]] ArchiveLookup find_archive(const std::string& argument, std::string_view default_extension,
                                         Archive& archive);

// The members a pattern picks: those whose last path component, upper-cased,
// is a DOS 8.3 name matching it (a DOS name, * and ? allowed). Indices into
// members, in archive order.
[[nodiscard]] std::vector<std::size_t> members_matching(const std::vector<Member>& members,
                                                        std::string_view dos_pattern);

// A member picked, with the DOS name it is extracted under.
struct Selection {
  std::size_t index;
  std::string dos_name;
};

struct Choice {
  std::vector<Selection> chosen;       // in archive order, each member once
  std::vector<std::string> not_found;  // what to say of each request that picked nothing
};

// The members the requests pick; no request picks every member. A request
// that is no DOS name, or whose pattern matches nothing, is not found.
[[nodiscard]] Choice choose_members(const std::vector<Member>& members, const std::vector<std::string>& requests);

}  // namespace dos
