// The names of a folder as handed to a command: a table the command reads
// in place (mapped, never parsed whole), so that what a command pays for
// its lookups does not grow with the folder. In the library's byte order:
//   header    "TXRTNAM1", then u32: spelled, unspelled, strings' size
//   entries   spelled + unspelled, u32 offset and length of a host name
//             in the strings, and of its DOS spelling (the spelled ones
//             first, in order of spelling and then of host name; the rest
//             have no DOS spelling)
//   strings   the names' bytes
// and beside it, in a memory file of their own, the changes since the table
// was made, applied on top of it:
//   header    "TXRTCHG1"
//   changes   each: u8 1 (the name is there) or 0 (gone), u32 length,
//             the name
// The library makes a table once and hands the same memory file to command
// after command, and makes it anew only once the changes have grown past a
// share of the folder: what is written per command is the few changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace textrt::dosnames {

// The bytes of a table of these names.
[[nodiscard]] std::string make_table(const std::vector<std::string>& names);

// The bytes of the changes handed beside a table: each name, and whether it
// is there now.
[[nodiscard]] std::string make_changes(const std::unordered_map<std::string, bool>& changes);

// The changes handed beside a table, read into changes; false when they are
// not changes of a folder's names.
[[nodiscard]] bool read_changes(std::string_view bytes, std::unordered_map<std::string, bool>& changes);

// A handed table, mapped (the table owns the mapping); every part is checked
// as it is read, so that a table that is not what it says fails where it is
// read wrong.
class HandedTable {
 public:
  // An entry: where a host name and its DOS spelling lie in the strings.
  struct Entry {
    std::uint32_t host_at, host_length, spelling_at, spelling_length;
  };

  HandedTable(const char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  HandedTable(const HandedTable&) = delete;
  HandedTable& operator=(const HandedTable&) = delete;
  ~HandedTable();

  // Checks the header; false when the table is not one.
  [[nodiscard]] bool open();

  [[nodiscard]] std::size_t size() const { return std::size_t{spelled_} + unspelled_; }

  // The host name of entry i, or nothing when it is not one.
  [[nodiscard]] std::optional<std::string_view> host(std::size_t i) const;

  // The host names spelled as dos_name, each checked; nothing when one is
  // not a name.
  [[nodiscard]] std::optional<std::vector<std::string_view>> spelled_as(std::string_view dos_name) const;

 private:
  [[nodiscard]] Entry entry(std::size_t i) const;
  [[nodiscard]] std::optional<std::string_view> text(std::uint32_t at, std::uint32_t length) const;
  [[nodiscard]] std::optional<std::string_view> spelling_of(std::size_t i) const;

  const char* bytes_;
  std::size_t size_;
  std::uint32_t spelled_ = 0;
  std::uint32_t unspelled_ = 0;
  std::size_t strings_at_ = 0;
  std::uint32_t strings_size_ = 0;
};

}  // namespace textrt::dosnames
