/*
 * Writes a folder's names as one flat table, and later changes to them as a second byte string,
 * and reads both back. The writer sorts the names that have a DOS spelling, so that the reader
 * finds one by halving instead of scanning. HandedTable works on the mapped bytes themselves:
 * open() must succeed first, as it sets the counts and offsets the other reads rest on, and each
 * entry's own offsets are checked only when that entry is read.
 */
#include "textrt/dosnames/handed_names.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "textrt/dosnames/folder_view.h"

namespace textrt::dosnames {
namespace {

constexpr char table_magic[8] = {'T', 'X', 'R', 'T', 'N', 'A', 'M', '1'};
constexpr char changes_magic[8] = {'T', 'X', 'R', 'T', 'C', 'H', 'G', '1'};
// 20 bytes: the magic's 8 and three u32. Entries of 16 bytes follow, so with 2 spelled and 1
// unspelled names the strings start at 20 + 3 * 16 = 68.
constexpr std::size_t table_header_size = sizeof table_magic + 3 * sizeof(std::uint32_t);

void put_u32(std::string& bytes, std::uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); }

// A name as a folder can hold it.
bool is_folder_name(std::string_view name) {
  // A '/' would reach into another folder, and a zero byte would end the name early as a C string.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::string make_table(const std::vector<std::string>& names) {
  struct Spelled {
    std::string spelling;
    std::string_view host;
  };
  // The host views point into names, which must stay unchanged until the bytes are built.
  std::vector<Spelled> spelled;
  std::vector<std::string_view> unspelled;
  for (const std::string& name : names) {
    if (std::optional<std::string> spelling = dos_spelling(name))
      spelled.push_back(Spelled{.spelling = std::move(*spelling), .host = name});
    else
      unspelled.emplace_back(name);
  }
  // spelled_as halves its way through this order; the host name settles the order of names that
  // share a spelling.
  std::sort(spelled.begin(), spelled.end(), [](const Spelled& a, const Spelled& b) {
    return a.spelling != b.spelling ? a.spelling < b.spelling : a.host < b.host;
  });
  std::string strings;
  std::vector<HandedTable::Entry> entries;
  entries.reserve(spelled.size() + unspelled.size());
  const auto add = [&](std::string_view text) {
    const auto at = static_cast<std::uint32_t>(strings.size());
    strings += text;
    return at;
  };
  for (const Spelled& s : spelled) {
    const std::uint32_t host_at = add(s.host);
    const std::uint32_t spelling_at = add(s.spelling);
    entries.push_back({host_at, static_cast<std::uint32_t>(s.host.size()), spelling_at,
                       static_cast<std::uint32_t>(s.spelling.size())});
  }
  // These entries lie past the spelled ones, where the search by spelling does not look, so their
  // zero offset and length are never taken for a spelling.
  for (const std::string_view host : unspelled)
    entries.push_back({add(host), static_cast<std::uint32_t>(host.size()), 0, 0});
  std::string bytes(table_magic, sizeof table_magic);
  put_u32(bytes, static_cast<std::uint32_t>(spelled.size()));
  put_u32(bytes, static_cast<std::uint32_t>(unspelled.size()));
  put_u32(bytes, static_cast<std::uint32_t>(strings.size()));
  bytes.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(HandedTable::Entry));
  bytes += strings;
  return bytes;
}

std::string make_changes(const std::unordered_map<std::string, bool>& changes) {
  std::string bytes(changes_magic, sizeof changes_magic);
  for (const auto& [name, there] : changes) {
    bytes += static_cast<char>(there ? 1 : 0);
    put_u32(bytes, static_cast<std::uint32_t>(name.size()));
    bytes += name;
  }
  return bytes;
}

bool read_changes(std::string_view bytes, std::unordered_map<std::string, bool>& changes) {
  if (!bytes.starts_with(std::string_view(changes_magic, sizeof changes_magic))) return false;
  bytes.remove_prefix(sizeof changes_magic);
  // A change takes 5 bytes and its name: "AB" gone is 0, then 2 as u32, then two letters, 7 bytes
  // in all. A name met twice keeps its last state; on false, changes read before the bad one stay
  // in the map.
  while (!bytes.empty()) {
    if (bytes.size() < 5 || (bytes[0] != 0 && bytes[0] != 1)) return false;
    const bool there = bytes[0] == 1;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 1, 4);
    bytes.remove_prefix(5);
    if (bytes.size() < length) return false;
    const std::string_view name = bytes.substr(0, length);
    if (!is_folder_name(name)) return false;
    changes[std::string(name)] = there;
    bytes.remove_prefix(length);
  }
  return true;
}

HandedTable::~HandedTable() {
  if (bytes_ != nullptr) ::munmap(const_cast<char*>(bytes_), size_);
}

bool HandedTable::open() {
  if (size_ < table_header_size || std::memcmp(bytes_, table_magic, sizeof table_magic) != 0) return false;
  std::uint32_t counts[3];
  std::memcpy(counts, bytes_ + sizeof table_magic, sizeof counts);
  spelled_ = counts[0];
  unspelled_ = counts[1];
  // Summed in 64 bits, so that large counts cannot wrap round and pass the size check.
  const std::uint64_t entries = std::uint64_t{spelled_} + unspelled_;
  const std::uint64_t strings_at = table_header_size + entries * sizeof(Entry);
  const std::uint64_t changes_at = strings_at + counts[2];
  if (changes_at > size_) return false;
  strings_at_ = static_cast<std::size_t>(strings_at);
  strings_size_ = counts[2];
  return changes_at == size_;
}

std::optional<std::string_view> HandedTable::host(std::size_t i) const {
  const Entry e = entry(i);
  const std::optional<std::string_view> name = text(e.host_at, e.host_length);
  if (!name || !is_folder_name(*name)) return std::nullopt;
  return name;
}
std::optional<std::vector<std::string_view>> HandedTable::spelled_as(std::string_view dos_name) const {
  // The first spelled entry not spelled before dos_name.
  std::size_t low = 0;
  // With the spellings A, B, B, C and dos_name B, high goes 4, 2, 1, then low becomes 1; the loop
  // below takes entries 1 and 2 and stops at C.
  std::size_t high = spelled_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::optional<std::string_view> spelling = spelling_of(middle);
    if (!spelling) return std::nullopt;
    if (*spelling < dos_name)
      low = middle + 1;
    else
      high = middle;
  }
  // The views point into the mapping and last only as long as the table.
  std::vector<std::string_view> found;
  for (std::size_t i = low; i < spelled_; ++i) {
    const std::optional<std::string_view> spelling = spelling_of(i);
    if (!spelling) return std::nullopt;
    if (*spelling != dos_name) break;
    const std::optional<std::string_view> name = host(i);
    if (!name) return std::nullopt;
    found.push_back(*name);
  }
  return found;
}
HandedTable::Entry HandedTable::entry(std::size_t i) const {
  Entry e{};
  std::memcpy(&e, bytes_ + table_header_size + i * sizeof(Entry), sizeof e);
  return e;
}
std::optional<std::string_view> HandedTable::text(std::uint32_t at, std::uint32_t length) const {
  // Subtracting avoids the 32-bit wrap that at + length could have: of 10 bytes, at 8 leaves 2, so
  // a length of 4 is refused.
  if (at > strings_size_ || strings_size_ - at < length) return std::nullopt;
  return std::string_view(bytes_ + strings_at_ + at, length);
}
std::optional<std::string_view> HandedTable::spelling_of(std::size_t i) const {
  const Entry e = entry(i);
  return text(e.spelling_at, e.spelling_length);
}
}  // namespace textrt::dosnames
