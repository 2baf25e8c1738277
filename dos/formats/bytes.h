// What the directory readers share: little-endian fields, exact reads that
// are bounds-checked against the archive's size, the text the readers are
// certain of, and the rule that a refused archive leaves no members.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// The caller has checked that the bytes at `at` are there.
inline unsigned byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

inline std::uint32_t le16(std::string_view bytes, std::size_t at) {
  return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8;
}

inline std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return le16(bytes, at) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

// Exactly length bytes at offset, or false.
[[nodiscard]] bool read_exact(const ArchiveBytes& archive, std::uint64_t offset, std::size_t length, std::string& out);

// Printable ASCII only: the archivers' listings show other bytes in ways of
// their own (escaped, converted from a code page, replaced by '?').
[[nodiscard]] bool plain_text(std::string_view text);

// Runs read on empty members and empties them again when it refuses the
// archive: members are all of the archive's or none.
[[nodiscard]] bool all_or_none(DirectoryReader read, const ArchiveBytes& archive, std::vector<Member>& members);

}  // namespace dos
