#include "dos/formats/zip_directory.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "dos/formats/bytes.h"

namespace dos {
namespace {

constexpr std::size_t end_record_size = 22;
constexpr std::size_t central_entry_size = 46;
constexpr std::size_t longest_zip_comment = 65535;
constexpr std::size_t largest_central_directory = 64u << 20;

// Where the end of central directory record starts in the archive's tail,
// or npos. It must be the only signature there and end the archive exactly
// with its comment: anything else is left to unzip.
std::size_t end_record_in(std::string_view tail) {
  std::size_t found = std::string_view::npos;
  for (std::size_t at = tail.find("PK\x05\x06"); at != std::string_view::npos; at = tail.find("PK\x05\x06", at + 1)) {
    if (found != std::string_view::npos) return std::string_view::npos;
    found = at;
  }
  if (found == std::string_view::npos || found + end_record_size > tail.size()) return std::string_view::npos;
  if (found + end_record_size + le16(tail, found + 20) != tail.size()) return std::string_view::npos;
  return found;
}

// Extra fields that change what unzip takes a member for: zip64 sizes and
// the Unicode path that replaces the stored name. A malformed chain is odd.
bool plain_extra_fields(std::string_view extra) {
  std::size_t at = 0;
  while (at < extra.size()) {
    if (at + 4 > extra.size()) return false;
    const std::uint32_t id = le16(extra, at);
    const std::size_t length = le16(extra, at + 2);
    if (at + 4 + length > extra.size()) return false;
    if (id == 0x0001 || id == 0x7075) return false;
    at += 4 + length;
  }
  return true;
}

// The kind of a central directory entry as zipinfo shows it: Unix-like
// hosts keep a Unix mode in the high half of the external attributes, DOS
// hosts the DOS attributes (0x10 a directory) in the low byte.
std::optional<MemberKind> zip_kind(unsigned host, std::uint32_t external, std::string_view name) {
  MemberKind kind = MemberKind::file;
  switch (host) {
    case 0:   // MS-DOS FAT
    case 6:   // OS/2 HPFS
    case 11:  // NTFS
    case 14:  // VFAT
      // Read-only, hidden, system, directory, archive: a volume label or
      // anything else shows otherwise.
      if ((external & ~0x37u) != 0) return std::nullopt;
      if (external & 0x10) kind = MemberKind::directory;
      break;
    case 3:   // Unix
    case 5:   // Atari
    case 16:  // BeOS
    case 19:  // OS X
      switch ((external >> 16) & 0170000) {
        case 0:
        case 0100000: kind = MemberKind::file; break;
        case 0040000: kind = MemberKind::directory; break;
        case 0120000: kind = MemberKind::link; break;
        case 0010000:  // named pipe
        case 0020000:  // character device
        case 0060000:  // block device
        case 0140000:  // socket
          kind = MemberKind::other;
          break;
        default: return std::nullopt;  // no type zipinfo knows
      }
      break;
    default:
      return std::nullopt;
  }
  if (name.back() == '/' && kind == MemberKind::file) kind = MemberKind::directory;
  return kind;
}

// One central directory entry at `at`; advances past it.
bool zip_entry(std::string_view directory, std::size_t& at, std::vector<Member>& members) {
  if (directory.size() - at < central_entry_size || directory.substr(at, 4) != "PK\x01\x02") return false;
  const unsigned made_by_version = byte_at(directory, at + 4);
  const unsigned host = byte_at(directory, at + 5);
  const std::uint32_t needed_version = le16(directory, at + 6);
  const std::uint32_t flags = le16(directory, at + 8);
  const std::uint32_t month = (le16(directory, at + 14) >> 5) & 0x0F;
  const std::uint32_t packed = le32(directory, at + 20);
  const std::uint32_t size = le32(directory, at + 24);
  const std::size_t name_length = le16(directory, at + 28);
  const std::size_t extra_length = le16(directory, at + 30);
  const std::size_t comment_length = le16(directory, at + 32);
  const std::uint32_t disk = le16(directory, at + 34);
  const std::uint32_t internal = le16(directory, at + 36);
  const std::uint32_t external = le32(directory, at + 38);
  const std::uint32_t offset = le32(directory, at + 42);
  // zip64 markers, other disks, and the strong encryption that masks names.
  if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || disk != 0) return false;
  if (flags & (0x0040 | 0x2000)) return false;
  // Versions past 6.3 and months that are none are shown in ways of
  // zipinfo's own (or not at all).
  if (made_by_version > 63 || needed_version > 63 || month < 1 || month > 12) return false;
  // Of the internal attributes only the text flag is in use; zipinfo shows
  // no mode for the others.
  if ((internal & ~1u) != 0) return false;
  const std::size_t total = central_entry_size + name_length + extra_length + comment_length;
  if (directory.size() - at < total) return false;
  const std::string_view name = directory.substr(at + central_entry_size, name_length);
  const std::string_view extra = directory.substr(at + central_entry_size + name_length, extra_length);
  if (name.empty() || !plain_text(name) || !plain_extra_fields(extra)) return false;
  const std::optional<MemberKind> kind = zip_kind(host, external, name);
  if (!kind) return false;
  const std::uint32_t method = le16(directory, at + 10);
  const std::uint32_t crc = le32(directory, at + 16);
  members.push_back(Member{.name = std::string(name),
                           .shown = std::string(name),
                           .size = size,
                           .kind = *kind,
                           .stored = StoredData{.format = DataFormat::zip,
                                                .header_offset = offset,
                                                .method = std::to_string(method),
                                                .crc = crc,
                                                .encrypted = (flags & 0x0001) != 0}});
  at += total;
  return true;
}

bool zip_members(const ArchiveBytes& archive, std::vector<Member>& members) {
  if (archive.size < end_record_size) return false;
  const std::size_t tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(archive.size, end_record_size + longest_zip_comment));
  std::string tail;
  if (!read_exact(archive, archive.size - tail_size, tail_size, tail)) return false;
  const std::size_t end = end_record_in(tail);
  if (end == std::string_view::npos) return false;
  const std::uint64_t end_offset = archive.size - tail_size + end;
  // zip64 puts its locator right before the record.
  if (end >= 20 && std::string_view(tail).substr(end - 20, 4) == "PK\x06\x07") return false;
  const std::uint32_t disk = le16(tail, end + 4);
  const std::uint32_t directory_disk = le16(tail, end + 6);
  const std::uint32_t entries_here = le16(tail, end + 8);
  const std::uint32_t entries = le16(tail, end + 10);
  const std::uint64_t directory_size = le32(tail, end + 12);
  const std::uint64_t directory_offset = le32(tail, end + 16);
  if (disk != 0 || directory_disk != 0 || entries_here != entries || entries == 0 || entries == 0xFFFF) return false;
  // The directory must end right at the record: no bytes put before the
  // archive (which unzip allows for with a warning), nothing in between.
  if (directory_offset + directory_size != end_offset || directory_size > largest_central_directory) return false;
  std::string directory;
  if (!read_exact(archive, directory_offset, static_cast<std::size_t>(directory_size), directory)) return false;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < entries; ++i)
    if (!zip_entry(directory, at, members)) return false;
  return at == directory.size();
}

}  // namespace

bool read_zip_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(zip_members, archive, members);
}

}  // namespace dos
