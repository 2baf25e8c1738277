#include "textrt/dosnames/name_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/dosnames/folder_watch.h"
#include "textrt/system/dos_text.h"

namespace textrt::dosnames {
namespace {

// The host names a DOS name can be spelled as are those of its letters in
// either case, with or without the leading '.' of a hidden file: 2^(k+1)
// for k letters. Looking each up costs about as much as reading 64 bytes of
// a folder, so in a large folder a name of few letters ("A00001.DIZ" has
// four) is found sooner this way than by reading every name.
constexpr std::uint64_t folder_bytes_per_lookup = 64;
constexpr std::size_t most_letters_looked_up = 12;

// Looks up the spellings of dos_name in the order in which they win (not
// hidden first, then by byte order: capitals first), leaving host_name
// empty when there is none. False when that would cost more than reading
// the folder, or a lookup fails otherwise than by absence: then the folder
// is read.
bool find_by_lookups(int folder_fd, std::string_view dos_name, std::string& host_name) {
  struct Character {
    std::string capital, small;  // host forms; small is empty for a character without case
  };
  std::vector<Character> characters;
  std::size_t letters = 0;
  for (const char d : dos_name) {
    const unsigned char capital = system::capital_of(static_cast<unsigned char>(d));
    const unsigned char small = system::small_of(capital);
    characters.push_back(Character{.capital = host_text(std::string(1, static_cast<char>(capital))),
                                   .small = small == capital ? std::string()
                                                             : host_text(std::string(1, static_cast<char>(small)))});
    if (small != capital) ++letters;
  }
  if (letters > most_letters_looked_up) return false;
  const std::size_t per_kind = std::size_t{1} << letters;
  struct stat folder_status {};
  if (::fstat(folder_fd, &folder_status) != 0 ||
      static_cast<std::uint64_t>(folder_status.st_size) < 2 * per_kind * folder_bytes_per_lookup)
    return false;
  for (int hidden = 0; hidden < 2; ++hidden) {
    for (std::size_t mask = 0; mask < per_kind; ++mask) {
      std::string name = hidden ? "." : "";
      std::size_t letter = 0;
      for (const Character& c : characters) {
        if (c.small.empty()) {
          name += c.capital;
          continue;
        }
        // The first letter is the highest bit, so that the masks count in
        // byte order.
        name += (mask & (per_kind >> (++letter))) ? c.small : c.capital;
      }
      struct stat st {};
      if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        host_name = name;
        return true;
      }
      if (errno != ENOENT) {
        host_name.clear();
        return false;
      }
    }
  }
  return true;
}

// Whether the host name in capitals is there, filling host_name (and its
// status, when asked for) when it is.
bool found_in_capitals(int folder_fd, std::string_view dos_name, std::string& host_name, FoundStatus* found) {
  const std::string capitals = host_text(dos_name);
  struct stat st {};
  if (::fstatat(folder_fd, capitals.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  host_name = capitals;
  if (found != nullptr) *found = FoundStatus{.taken = true, .status = st};
  return true;
}

// The host name spelled otherwise than in capitals (or an alias), or empty,
// found without the kept names.
Code find_spelled_otherwise(int folder_fd, std::string_view dos_name, std::string& host_name) {
  host_name.clear();
  // A name of alias shape is hardly ever a host name spelled so (but in
  // capitals, looked for first): it is found by reading the folder, which
  // it needs anyway.
  if (!has_alias_shape(dos_name) && find_by_lookups(folder_fd, dos_name, host_name)) return Code::none;
  FolderNames names;
  if (const Code code = names.read(folder_fd); code != Code::none) return code;
  host_name = host_name_seen_as(names.names(), dos_name);
  return Code::none;
}

}  // namespace

Code find_host_name(int folder_fd, std::string_view dos_name, std::string& host_name, FoundStatus* found) {
  if (found != nullptr) found->taken = false;
  if (found_in_capitals(folder_fd, dos_name, host_name, found)) return Code::none;
  if (std::optional<std::string> kept = kept_host_name(folder_fd, dos_name)) {
    host_name = std::move(*kept);
    return Code::none;
  }
  return find_spelled_otherwise(folder_fd, dos_name, host_name);
}

}  // namespace textrt::dosnames
