// A folder seen from the DOS side: the DOS name each of its host names is
// seen under, and the host name that a DOS name reaches among given names.
// The lookup of a name in a folder on disk is name_lookup.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/codes.h"

namespace textrt::dosnames {

struct SeenName {
  std::string host_name;
  std::string dos_name;  // in capitals
};

// Whether host name a wins over host name b when both are spelled as one DOS
// name: one that is not hidden, then the first by byte order (which, among
// names that differ only in case, is the one in capitals).
[[nodiscard]] bool wins_over(std::string_view a, std::string_view b);

// The DOS names of a folder's host names ("." and ".." left out), in host
// byte order. A plain name is seen as itself; of twins (host names of one
// plain name, "dup.zip" beside "DUP.ZIP") the winner is seen as the plain
// name. Every other host name, in byte order, takes the first of its aliases
// that is neither a plain name of the folder nor the alias of a host name
// before it. So a name's alias depends on that name, the plain names and the
// names before it alone. A host name whose aliases are all taken is not
// seen (that takes hundreds of names of one prefix and extension).
[[nodiscard]] std::vector<SeenName> seen_names(std::vector<std::string_view> host_names);

// The DOS name (in capitals) a host name is spelled as: its visible part
// read as code page 437 text, each character in capitals; none when a
// character of it has no code page 437 form. A host name is found by
// exactly that DOS name (or by its alias).
[[nodiscard]] std::optional<std::string> dos_spelling(std::string_view host_name);

// The host name among host_names (in any order) that the folder shows as
// dos_name (in capitals, as expansion gives it), or empty. A name that no DOS
// name can be (one holding a space, which a program may still create)
// reaches the host name spelled so, in any case, since it has no alias.
[[nodiscard]] std::string host_name_seen_as(const std::vector<std::string_view>& host_names,
                                            std::string_view dos_name);
// The same where spelled_so holds those of host_names that are spelled as
// dos_name (never "." or ".."), as an index of a folder gives them.
[[nodiscard]] std::string host_name_seen_as(const std::vector<std::string_view>& host_names,
                                            const std::vector<std::string_view>& spelled_so,
                                            std::string_view dos_name);

// The host names of an open folder, "." and ".." left out, read whole with
// few system calls; the names are views into the object.
class FolderNames {
 public:
  // Code::none, or the code of a folder that cannot be read.
  [[nodiscard]] Code read(int folder_fd);
  [[nodiscard]] const std::vector<std::string_view>& names() const { return names_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;  // what the system gave, the names inside
  std::vector<std::string_view> names_;
};

}  // namespace textrt::dosnames
