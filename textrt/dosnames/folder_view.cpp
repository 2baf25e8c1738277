#include "textrt/dosnames/folder_view.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/system/cp437.h"
#include "textrt/system/dos_text.h"
#include "textrt/system/errno_codes.h"
#include "textrt/system/utf8.h"

namespace textrt::dosnames {
namespace {

// "." and "..", and the empty name, are no names of a folder.
bool is_no_name(std::string_view name) { return name.empty() || name == "." || name == ".."; }

// The code page 437 byte of the character of more bytes (UTF-8) that begins
// at text[i], i moved past it; -1 when none begins there or the code page
// lacks it.
int code_page_byte_at(std::string_view text, std::size_t& i) {
  const system::Utf8Character c = system::utf8_character_at(text, i);
  if (c.length == 0) return -1;
  i += c.length;
  return system::text_byte(c.code_point);
}

// The winner among host names spelled as one DOS name, or empty.
std::string_view winner_of(const std::vector<std::string_view>& spelled_so) {
  std::string_view best;
  for (const std::string_view name : spelled_so) {
    if (best.empty() || wins_over(name, best)) best = name;
  }
  return best;
}

// Whether a host name is spelled as a DOS name (in capitals): dos_spelling,
// without building the spelling, so that most names of a folder are told
// apart by their first byte.
bool spelled_as(std::string_view host_name, std::string_view dos_name) {
  const std::string_view visible = visible_part(host_name);
  if (visible.size() < dos_name.size()) return false;  // a character takes a byte at least
  std::size_t i = 0;
  for (const char d : dos_name) {
    if (i == visible.size()) return false;
    const unsigned char b = static_cast<unsigned char>(visible[i]);
    if (b < 0x80) {
      if (system::capital_of(b) != static_cast<unsigned char>(d)) return false;
      ++i;
      continue;
    }
    const int byte = code_page_byte_at(visible, i);
    if (byte < 0 || system::capital_of(static_cast<unsigned char>(byte)) != static_cast<unsigned char>(d)) return false;
  }
  return i == visible.size();
}

// The winner among host names spelled as dos_name, or empty.
std::string_view spelled_winner(const std::vector<std::string_view>& host_names, std::string_view dos_name) {
  std::vector<std::string_view> spelled_so;
  for (const std::string_view name : host_names) {
    if (spelled_as(name, dos_name)) spelled_so.push_back(name);
  }
  return winner_of(spelled_so);
}

// Whether the stem of a host name may begin with the name characters of an
// alias' prefix: a cheap look that spares the full reading of most names of
// a large folder. True when it cannot tell (a character of several bytes).
bool may_begin_with(std::string_view host_name, std::string_view prefix) {
  std::string_view stem = visible_part(host_name);
  stem = stem.substr(0, stem.rfind('.'));
  std::size_t matched = 0;
  for (const char c : stem) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) return true;
    if (!system::is_name_character(b)) continue;
    if (matched == prefix.size()) return true;
    // A prefix's first '-' is '_'.
    const unsigned char wanted = static_cast<unsigned char>(prefix[matched]);
    if (system::capital_of(b) != wanted && !(matched == 0 && b == '-' && wanted == '_')) return false;
    ++matched;
  }
  // A stem without name characters has the prefix "_".
  return matched == prefix.size() || (matched == 0 && prefix == "_");
}

// The number of aliases one prefix and extension can have: the tags.
constexpr std::size_t tags = 36 * 36;

// The names of a folder that aliases must avoid (its plain names, the
// aliases given so far), and how many of each alias' prefix and extension
// are taken, so that a name whose every alias is taken costs no tries.
class TakenAliases {
 public:
  void take(std::string name) {
    const bool alias_shaped = has_alias_shape(name);
    const std::string parts = alias_shaped ? key_of(parts_of_alias(name)) : std::string();
    if (taken_.insert(std::move(name)).second && alias_shaped) ++per_parts_[parts];
  }
  [[nodiscard]] bool taken(const std::string& name) const { return taken_.count(name) != 0; }
  [[nodiscard]] bool full(const AliasParts& parts) const {
    const auto it = per_parts_.find(key_of(parts));
    return it != per_parts_.end() && it->second >= tags;
  }

 private:
  static std::string key_of(const AliasParts& parts) { return parts.prefix + '.' + parts.extension; }

  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, std::size_t> per_parts_;
};

// The first alias of a host name that is not taken yet, or empty when all are.
// Each attempt hashes one byte more than the host name, so the hash of the
// name is taken once.
std::string first_free_alias(std::string_view host_name, const AliasParts& parts, const TakenAliases& taken) {
  if (taken.full(parts)) return {};
  const std::uint32_t base = alias_hash(host_name, 0);
  for (unsigned attempt = 0; attempt <= last_alias_attempt; ++attempt) {
    const std::uint32_t hash = retry_hash(base, attempt);
    std::string alias = alias_of(parts, hash);
    if (!taken.taken(alias)) return alias;
  }
  return {};
}

// The host name whose alias is `alias`, or empty. An alias can only be
// taken by a name of its prefix and extension, or by a plain name of that
// shape, so only those names are looked at.
std::string alias_owner(const std::vector<std::string_view>& host_names, std::string_view alias) {
  const AliasParts wanted = parts_of_alias(alias);
  TakenAliases taken;  // plain names of this alias' shape, then the aliases given
  struct Candidate {
    std::string_view host_name;
    std::string plain;
  };
  std::vector<Candidate> group;  // the names whose aliases have these parts
  for (const std::string_view name : host_names) {
    if (is_no_name(name) || !may_begin_with(name, wanted.prefix)) continue;
    std::string plain = plain_name(name);
    if (!plain.empty() && has_alias_shape(plain) && parts_of_alias(plain) == wanted) taken.take(plain);
    if (alias_parts(name) == wanted) group.push_back(Candidate{.host_name = name, .plain = std::move(plain)});
  }
  // Of twins the winner is seen as the plain name and takes no alias.
  std::unordered_map<std::string, std::string_view> winners;
  for (const Candidate& c : group) {
    if (c.plain.empty()) continue;
    auto [it, inserted] = winners.try_emplace(c.plain, c.host_name);
    if (!inserted && wins_over(c.host_name, it->second)) it->second = c.host_name;
  }
  std::vector<std::string_view> aliased;
  for (const Candidate& c : group) {
    if (c.plain.empty() || winners[c.plain] != c.host_name) aliased.push_back(c.host_name);
  }
  std::sort(aliased.begin(), aliased.end());
  for (const std::string_view name : aliased) {
    std::string free = first_free_alias(name, wanted, taken);
    if (free == alias) return std::string(name);
    if (!free.empty()) taken.take(std::move(free));
  }
  return {};
}

}  // namespace

std::optional<std::string> dos_spelling(std::string_view host_name) {
  const std::string_view visible = visible_part(host_name);
  std::string spelled;
  spelled.reserve(visible.size());
  for (std::size_t i = 0; i < visible.size();) {
    const unsigned char b = static_cast<unsigned char>(visible[i]);
    if (b < 0x80) {
      spelled += static_cast<char>(system::capital_of(b));
      ++i;
      continue;
    }
    // One character of more bytes: read it as code page 437 text.
    const int byte = code_page_byte_at(visible, i);
    if (byte < 0) return std::nullopt;
    spelled += static_cast<char>(system::capital_of(static_cast<unsigned char>(byte)));
  }
  return spelled;
}

bool wins_over(std::string_view a, std::string_view b) {
  const bool a_hidden = is_hidden_name(a);
  const bool b_hidden = is_hidden_name(b);
  if (a_hidden != b_hidden) return !a_hidden;
  return a < b;
}

std::vector<SeenName> seen_names(std::vector<std::string_view> host_names) {
  std::erase_if(host_names, is_no_name);
  std::sort(host_names.begin(), host_names.end());
  std::vector<std::string> plain(host_names.size());
  std::unordered_map<std::string, std::size_t> winner;  // plain name, index of its host name
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    plain[i] = plain_name(host_names[i]);
    if (plain[i].empty()) continue;
    auto [it, inserted] = winner.try_emplace(plain[i], i);
    if (!inserted && wins_over(host_names[i], host_names[it->second])) it->second = i;
  }
  TakenAliases taken;
  for (const auto& [name, index] : winner) taken.take(name);
  std::vector<SeenName> seen;
  seen.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (!plain[i].empty() && winner[plain[i]] == i) {
      seen.push_back(SeenName{.host_name = std::string(host_names[i]), .dos_name = std::move(plain[i])});
      continue;
    }
    const AliasParts parts = alias_parts(host_names[i]);
    std::string alias = first_free_alias(host_names[i], parts, taken);
    if (alias.empty()) continue;
    taken.take(alias);
    seen.push_back(SeenName{.host_name = std::string(host_names[i]), .dos_name = std::move(alias)});
  }
  return seen;
}

std::string host_name_seen_as(const std::vector<std::string_view>& given, std::string_view dos_name) {
  std::vector<std::string_view> host_names = given;
  std::erase_if(host_names, is_no_name);
  const std::string_view spelled = spelled_winner(host_names, dos_name);
  // A name of the folder spelled so is seen as itself: no alias is ever one.
  if (!spelled.empty() || !has_alias_shape(dos_name)) return std::string(spelled);
  return alias_owner(host_names, dos_name);
}

std::string host_name_seen_as(const std::vector<std::string_view>& host_names,
                              const std::vector<std::string_view>& spelled_so, std::string_view dos_name) {
  const std::string_view spelled = winner_of(spelled_so);
  if (!spelled.empty() || !has_alias_shape(dos_name)) return std::string(spelled);
  return alias_owner(host_names, dos_name);
}

Code FolderNames::read(int folder_fd) {
  blocks_.clear();
  names_.clear();
  // A descriptor of its own, so that its reading position is its own too.
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system::code_for_errno(system::read_folder_errors, errno);
  // Blocks of a size the allocator keeps for reuse, filled by the system
  // alone.
  constexpr std::size_t block_size = 64 * 1024;
  Code code = Code::none;
  while (true) {
    auto block = std::make_unique_for_overwrite<char[]>(block_size);
    const ssize_t n = ::getdents64(fd, block.get(), block_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = system::code_for_errno(system::read_folder_errors, errno);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names_.push_back(name);
      at += entry->d_reclen;
    }
    blocks_.push_back(std::move(block));
  }
  ::close(fd);
  return code;
}

}  // namespace textrt::dosnames
