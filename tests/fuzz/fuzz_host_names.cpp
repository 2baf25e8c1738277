// Host names of any bytes: the input, split at newlines, is one folder's
// names. Each name's plain name is a valid 8.3 name in capitals, its
// aliases are valid names of alias shape that never begin with '-' (a
// shell would take them for an option), DOS text goes to the host and
// back unchanged, and the folder shows no two names alike, each of which
// leads back to its host name, also where the names spelled as it come from
// an index by each name's spelling (as a folder kept in memory has them).
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/system/dos_text.h"

namespace dn = textrt::dosnames;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::set<std::string_view> unique;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view name = input.substr(start, end - start);
    start = end + 1;
    // A host name holds no slash and no NUL byte.
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) continue;
    unique.insert(name);
    const std::string plain = dn::plain_name(name);
    if (!plain.empty() && (!textrt::system::is_valid_8_3(plain) || textrt::system::in_capitals(plain) != plain)) std::abort();
    for (unsigned attempt : {0u, 1u, dn::last_alias_attempt}) {
      const std::string alias = dn::alias_of(name, attempt);
      if (!textrt::system::is_valid_8_3(alias) || !dn::has_alias_shape(alias) || textrt::system::in_capitals(alias) != alias) std::abort();
      if (alias.front() == '-') std::abort();
    }
    const dn::CodePageText text = dn::code_page_text(name);
    const dn::CodePageText back = dn::code_page_text(dn::host_text(text.bytes));
    if (!back.complete || back.bytes != text.bytes) std::abort();
  }
  const std::vector<std::string_view> names(unique.begin(), unique.end());
  std::map<std::string, std::vector<std::string_view>> by_spelling;
  for (const std::string_view name : names) {
    if (name == "." || name == "..") continue;  // never a name of a folder's index
    if (const std::optional<std::string> spelled = dn::dos_spelling(name)) by_spelling[*spelled].push_back(name);
  }
  auto indexed_lookup = [&](const std::string& dos_name) {
    const auto found = by_spelling.find(dos_name);
    return dn::host_name_seen_as(names, found == by_spelling.end() ? std::vector<std::string_view>() : found->second,
                                 dos_name);
  };
  std::set<std::string> seen;
  for (const dn::SeenName& s : dn::seen_names(names)) {
    if (!seen.insert(s.dos_name).second) std::abort();
    if (dn::host_name_seen_as(names, s.dos_name) != s.host_name) std::abort();
    if (indexed_lookup(s.dos_name) != s.host_name) std::abort();
  }
  // Each name's own spelling, seen or not, reaches the same host name both ways.
  for (const auto& [spelled, spelled_so] : by_spelling) {
    if (indexed_lookup(spelled) != dn::host_name_seen_as(names, spelled)) std::abort();
  }
  return 0;
}
