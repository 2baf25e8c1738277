#include "dos/formats/arj_directory.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "dos/formats/bytes.h"
#include "textrt/system/crc.h"

namespace dos {
namespace {

constexpr std::size_t longest_arj_header = 2600;
constexpr std::size_t arj_first_header_size = 30;
constexpr int most_arj_extensions = 16;

// The types of headers beside files and text files.
constexpr unsigned arj_main = 2;
constexpr unsigned arj_directory = 3;
constexpr unsigned arj_special = 6;

// The flags a header may have for us to read it.
constexpr unsigned arj_known_flags = arj_garbled | arj_path_symbols | arj_backup;

std::uint32_t crc32_of(std::string_view bytes) { return textrt::system::crc32_update(0, bytes); }

// One basic header at offset: "60 EA", its size, the header, its CRC-32,
// then extended headers, each a size, the data and its CRC-32. size 0 is
// the archive's end. Gives the header and the kinds of its extensions.
bool arj_header(const ArchiveBytes& archive, std::uint64_t& offset, std::string& header, std::string& extensions) {
  std::string bytes;
  if (!read_exact(archive, offset, 4, bytes) || byte_at(bytes, 0) != 0x60 || byte_at(bytes, 1) != 0xEA) return false;
  const std::size_t size = le16(bytes, 2);
  offset += 4;
  header.clear();
  extensions.clear();
  if (size == 0) return true;
  if (size > longest_arj_header || size < arj_first_header_size || !read_exact(archive, offset, size + 4, bytes))
    return false;
  if (crc32_of(std::string_view(bytes).substr(0, size)) != le32(bytes, size)) return false;
  header = bytes.substr(0, size);
  offset += size + 4;
  for (int count = 0;; ++count) {
    if (count == most_arj_extensions || !read_exact(archive, offset, 2, bytes)) return false;
    const std::size_t length = le16(bytes, 0);
    offset += 2;
    if (length == 0) return true;
    if (!read_exact(archive, offset, length + 4, bytes)) return false;
    if (crc32_of(std::string_view(bytes).substr(0, length)) != le32(bytes, length)) return false;
    extensions += bytes[0];
    offset += length + 4;
  }
}

// The name and the comment after the first part of a basic header, each
// ended by a zero byte.
bool arj_name(std::string_view header, std::string& name) {
  const std::size_t first = byte_at(header, 0);
  if (first < arj_first_header_size || first >= header.size()) return false;
  const std::size_t name_end = header.find('\0', first);
  if (name_end == std::string_view::npos || header.find('\0', name_end + 1) == std::string_view::npos) return false;
  name = std::string(header.substr(first, name_end - first));
  return true;
}

bool arj_main_header(std::string_view header) {
  std::string name;
  if (header.empty() || !arj_name(header, name)) return false;
  const unsigned flags = byte_at(header, 4);
  return byte_at(header, 6) == arj_main && (flags & ~arj_known_flags) == 0;
}

// A local header as `arj v` shows it: hosts MS-DOS, Unix, Windows; files,
// text files, directories and Unix special files (links, devices, which
// carry an extended header 'U').
bool arj_member(std::string_view header, std::string_view extensions, std::size_t sequence, Member& member) {
  const unsigned host = byte_at(header, 3);
  const unsigned flags = byte_at(header, 4);
  const unsigned type = byte_at(header, 6);
  if (host != 0 && host != 2 && host != 10 && host != 11) return false;
  if ((flags & ~arj_known_flags) != 0) return false;
  member = Member{};
  switch (type) {
    case arj_binary:
    case arj_text: member.kind = MemberKind::file; break;
    case arj_directory: member.kind = MemberKind::directory; break;
    case arj_special: member.kind = MemberKind::link; break;
    default: return false;
  }
  // arj shows the kinds of directories and special files only for Unix.
  if (host != 2 && member.kind != MemberKind::file) return false;
  if (extensions != (type == arj_special ? "U" : "")) return false;
  if (!arj_name(header, member.name) || member.name.empty() || !plain_text(member.name)) return false;
  member.shown = member.name;
  member.size = le32(header, 16);
  char number[16];
  std::snprintf(number, sizeof number, "%03zu", sequence);
  member.number = number;
  return true;
}

StoredData arj_stored(std::string_view header, std::uint64_t header_offset) {
  const unsigned flags = byte_at(header, 4);
  return StoredData{
      .format = DataFormat::arj,
      .header_offset = header_offset,
      .method = std::to_string(byte_at(header, 5)),
      .crc = le32(header, 20),
      .encrypted = (flags & arj_garbled) != 0,
      .multi_volume = (flags & (arj_volume | arj_continued)) != 0,
      .written_as_7_bits = byte_at(header, 6) == arj_text && byte_at(header, 3) != arj_unix,
  };
}

// The members in archive order; whole is false when the archive ends, or
// its headers go wrong, before its end header (the members before that
// are given).
bool arj_members_until_damage(const ArchiveBytes& archive, std::vector<Member>& members, bool& whole) {
  whole = false;
  std::uint64_t offset = 0;
  std::string header;
  std::string extensions;
  if (!arj_header(archive, offset, header, extensions) || !arj_main_header(header) || !extensions.empty())
    return false;
  while (true) {
    const std::uint64_t header_offset = offset;
    if (!arj_header(archive, offset, header, extensions)) return !members.empty();
    if (header.empty()) break;
    Member member;
    if (!arj_member(header, extensions, members.size() + 1, member)) return !members.empty();
    member.stored = arj_stored(header, header_offset);
    const std::uint64_t packed = le32(header, 12);
    if (packed > archive.size - offset) return !members.empty();
    offset += packed;
    members.push_back(std::move(member));
  }
  whole = true;
  return !members.empty();
}

bool arj_members(const ArchiveBytes& archive, std::vector<Member>& members) {
  bool whole = false;
  return arj_members_until_damage(archive, members, whole) && whole;
}

bool arj_members_before_damage(const ArchiveBytes& archive, std::vector<Member>& members) {
  bool whole = false;
  return arj_members_until_damage(archive, members, whole) && !whole;
}

}  // namespace

bool read_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(arj_members, archive, members);
}

bool read_damaged_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(arj_members_before_damage, archive, members);
}

bool read_arj_local_header(const ArchiveBytes& archive, std::uint64_t offset, ArjLocalHeader& local) {
  std::string header;
  std::string extensions;
  if (!arj_header(archive, offset, header, extensions) || header.empty() || !extensions.empty()) return false;
  local = ArjLocalHeader{
      .version = byte_at(header, 1),
      .version_needed = byte_at(header, 2),
      .host = byte_at(header, 3),
      .flags = byte_at(header, 4),
      .method = byte_at(header, 5),
      .type = byte_at(header, 6),
      .packed_size = le32(header, 12),
      .size = le32(header, 16),
      .crc = le32(header, 20),
      .chapters = le16(header, 28),
      .data_offset = offset,
  };
  return arj_name(header, local.name) && local.packed_size <= archive.size - offset;
}

}  // namespace dos
