#include "dos/formats/lzh_directory.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "dos/formats/bytes.h"
#include "textrt/system/crc.h"
#include "textrt/system/dos_text.h"

namespace dos {
namespace {

constexpr std::size_t longest_lzh_base_header = 2 + 255;
constexpr int most_lzh_extensions = 64;

using textrt::system::lower_ascii;

bool has_small_letter(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

struct LzhHeader {
  int level = 0;
  std::string method;
  std::uint64_t original = 0;
  std::uint32_t crc = 0;            // of the data
  std::uint64_t header_length = 0;  // from the header's start to its data
  std::uint64_t data_length = 0;
  std::string base_name;            // levels 0 and 1
  bool has_os = false;              // level 0 has none
  unsigned os = 0;
  bool unix_extension = false;      // level 0's extended area of Unix LHa
  std::optional<std::string> file_name;  // extension 0x01
  std::optional<std::string> directory;  // extension 0x02, 0xFF between parts
  std::optional<std::uint32_t> mode;     // extension 0x50, or level 0's Unix area
  std::optional<std::uint32_t> header_crc;  // extension 0x00 of level 2
};

bool lzh_method(std::string_view method) {
  if (method == "-lhd-") return true;
  return method.size() == 5 && method.substr(0, 3) == "-lh" && method[3] >= '0' && method[3] <= '7' && method[4] == '-';
}

// One extended header of level 1 or 2: its kind and data.
bool lzh_extension(unsigned kind, std::string_view data, LzhHeader& header) {
  switch (kind) {
    case 0x00:  // the header's own CRC (level 2)
      if (header.level != 2 || data.size() != 2 || header.header_crc) return false;
      header.header_crc = le16(data, 0);
      return true;
    case 0x01:
      if (header.file_name) return false;
      header.file_name = std::string(data);
      return true;
    case 0x02:
      if (header.directory) return false;
      header.directory = std::string(data);
      return true;
    case 0x50:
      if (data.size() != 2 || header.mode) return false;
      header.mode = le16(data, 0);
      return true;
    case 0x40:  // MS-DOS attributes
    case 0x41:  // Windows time stamps
    case 0x51:  // Unix owner and group ids
    case 0x52:  // Unix group name
    case 0x53:  // Unix user name
    case 0x54:  // Unix time stamp
      return true;
    default:
      return false;
  }
}

// A level 0 or 1 header's fixed part: the first byte is the size of the
// rest, the second the sum of its bytes.
bool lzh_base_header(std::string_view head, LzhHeader& header) {
  const std::size_t size = byte_at(head, 0);
  if (size + 2 > head.size() || size < 22) return false;
  unsigned sum = 0;
  for (std::size_t i = 2; i < size + 2; ++i) sum += byte_at(head, i);
  if ((sum & 0xFF) != byte_at(head, 1)) return false;
  const std::size_t name_length = byte_at(head, 21);
  if (22 + name_length > size) return false;
  header.base_name = std::string(head.substr(22, name_length));
  header.crc = le16(head, 22 + name_length);
  if (header.level == 0) {
    // After the name: the data's CRC, then an extended area.
    const std::string_view area = head.substr(24 + name_length, size - 22 - name_length);
    if (!area.empty()) {
      // Unix LHa: 'U', a version, time, mode, owner and group.
      if (area.size() != 12 || area[0] != 'U') return false;
      header.unix_extension = true;
      header.mode = le16(area, 6);
    }
    header.header_length = size + 2;
    header.data_length = le32(head, 7);
    return true;
  }
  if (size != 25 + name_length) return false;
  header.has_os = true;
  header.os = byte_at(head, 24 + name_length);
  header.header_length = size + 2;
  return true;
}

// The extended headers of level 1, which follow the fixed part and are
// counted in the data's size.
bool lzh_level1_extensions(const ArchiveBytes& archive, std::uint64_t start, std::string_view head,
                           LzhHeader& header) {
  const std::size_t name_length = byte_at(head, 21);
  std::size_t next = le16(head, 25 + name_length);
  std::uint64_t at = start + header.header_length;
  std::uint64_t extensions = 0;
  std::string bytes;
  for (int count = 0; next != 0; ++count) {
    if (count == most_lzh_extensions || next < 3 || !read_exact(archive, at, next, bytes)) return false;
    if (!lzh_extension(byte_at(bytes, 0), std::string_view(bytes).substr(1, next - 3), header)) return false;
    at += next;
    extensions += next;
    next = le16(bytes, bytes.size() - 2);
  }
  const std::uint64_t skip = le32(head, 7);
  if (extensions > skip) return false;
  header.header_length += extensions;
  header.data_length = skip - extensions;
  return true;
}

// A level 2 header: a two-byte total size, then the extended headers.
bool lzh_level2_header(const ArchiveBytes& archive, std::uint64_t start, LzhHeader& header) {
  std::string bytes;
  if (!read_exact(archive, start, 2, bytes)) return false;
  const std::size_t total = le16(bytes, 0);
  if (total < 26 || !read_exact(archive, start, total, bytes)) return false;
  const std::string_view head = bytes;
  header.crc = le16(head, 21);
  header.has_os = true;
  header.os = byte_at(head, 23);
  std::size_t next = le16(head, 24);
  std::size_t at = 26;
  std::size_t crc_at = 0;
  for (int count = 0; next != 0; ++count) {
    if (count == most_lzh_extensions || next < 3 || next > total - at) return false;
    if (byte_at(head, at) == 0x00) crc_at = at + 1;
    if (!lzh_extension(byte_at(head, at), head.substr(at + 1, next - 3), header)) return false;
    const std::size_t following = le16(head, at + next - 2);
    at += next;
    next = following;
  }
  // One byte of padding may follow, put there so that the size's low byte
  // is never 0, which reads as the archive's end.
  if (total - at > 1 || !header.header_crc) return false;
  std::string zeroed = bytes;
  zeroed[crc_at] = zeroed[crc_at + 1] = '\0';
  if (textrt::system::crc16_update(0, zeroed) != *header.header_crc) return false;
  header.header_length = total;
  header.data_length = le32(head, 7);
  return true;
}

// The header at start; false when it cannot be read with certainty.
bool lzh_header(const ArchiveBytes& archive, std::uint64_t start, std::string_view head, LzhHeader& header) {
  if (head.size() < 22) return false;
  header.level = static_cast<int>(byte_at(head, 20));
  header.method = std::string(head.substr(2, 5));
  header.original = le32(head, 11);
  if (!lzh_method(header.method)) return false;
  switch (header.level) {
    case 0: return lzh_base_header(head, header);
    case 1: return lzh_base_header(head, header) && lzh_level1_extensions(archive, start, head, header);
    case 2: return lzh_level2_header(archive, start, header);
    default: return false;
  }
}

// Whether a path may end in a separator (a directory's own name does).
enum class TrailingSeparator { allowed, refused };

// Splits a path at its separators into parts that must each be a plain
// name: no empty part but a leading one (an absolute name) and, where
// allowed, a trailing one (a directory's name); no "." or "..", which
// lhasa takes out of paths in ways of its own.
bool split_path(std::string_view path, std::string_view separators, TrailingSeparator trailing_separator,
                std::vector<std::string>& parts, bool& absolute, bool& trailing) {
  absolute = !path.empty() && separators.find(path.front()) != std::string_view::npos;
  if (absolute) path.remove_prefix(1);
  trailing = !path.empty() && separators.find(path.back()) != std::string_view::npos;
  if (trailing) {
    if (trailing_separator == TrailingSeparator::refused) return false;
    path.remove_suffix(1);
  }
  if (path.empty()) return !absolute && !trailing;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find_first_of(separators, start);
    const std::size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
    const std::string_view part = path.substr(start, length);
    if (part.empty() || part == "." || part == "..") return false;
    parts.emplace_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string joined(const std::vector<std::string>& parts, bool absolute) {
  std::string path = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '/';
    path += parts[i];
  }
  return path;
}

// The stored path as lhasa shows it, '/' between parts. file is the last
// part, empty for a directory's own entry; parts are the ones before it.
struct LzhPath {
  std::vector<std::string> parts;
  bool absolute = false;
  std::string file;
  std::string text() const {
    std::string path = joined(parts, absolute);
    if (!parts.empty()) path += '/';
    return path + file;
  }
};

bool lzh_path(const LzhHeader& header, LzhPath& path) {
  bool trailing = false;
  if (header.level == 2 && !header.file_name) return false;
  if (!header.file_name && !header.directory) {
    // Levels 0 and 1: the fixed part holds the whole path, '\' or '/'
    // between parts; a directory's ends in one.
    if (!split_path(header.base_name, "\\/", TrailingSeparator::allowed, path.parts, path.absolute, trailing))
      return false;
    if (!trailing) {
      if (path.parts.empty()) return false;
      path.file = path.parts.back();
      path.parts.pop_back();
    }
    return true;
  }
  // The extended headers name the member: the parts of its folder between
  // 0xFF bytes, and its own name, which for levels 0 and 1 takes the place
  // of the name in the fixed part.
  if (!header.file_name && header.base_name.find_first_of("\\/") != std::string::npos) return false;
  path.file = header.file_name ? *header.file_name : header.base_name;
  if (path.file.find_first_of("\\/\xff") != std::string::npos || path.file == "." || path.file == "..") return false;
  if (header.directory) {
    std::string_view folder = *header.directory;
    if (folder.find_first_of("\\/") != std::string_view::npos) return false;
    if (!folder.empty() && folder.back() == '\xff') folder.remove_suffix(1);
    if (!split_path(folder, "\xff", TrailingSeparator::refused, path.parts, path.absolute, trailing)) return false;
  }
  return true;
}

// lhasa shows names from MS-DOS, OS/2 and generic headers that hold no
// small letter in small letters; names from Unix and Windows as they are.
std::optional<bool> lzh_lowers_names(const LzhHeader& header) {
  if (!header.has_os) return !header.unix_extension;
  switch (header.os) {
    case 'M':
    case '2':
    case 0:
      return true;
    case 'U':
    case 'W':
    case 'w':
      return false;
    default:
      return std::nullopt;
  }
}

bool lzh_member(const LzhHeader& header, Member& member) {
  LzhPath stored;
  if (!lzh_path(header, stored)) return false;
  std::string path = stored.text();
  if (!plain_text(path)) return false;
  const std::optional<bool> lowers = lzh_lowers_names(header);
  if (!lowers) return false;
  const bool directory = header.method == "-lhd-";
  const std::uint32_t type = header.mode ? (*header.mode & 0170000) : 0;
  const std::size_t bar = path.find('|');
  member = Member{.size = header.original};
  if (bar != std::string::npos) {
    // A symbolic link: "name|target" in a -lhd- header of a Unix mode.
    const bool unix_header = header.unix_extension || (header.has_os && header.os == 'U');
    if (!directory || type != 0120000 || !unix_header || path.find('|', bar + 1) != std::string::npos) return false;
    member.name = path.substr(0, bar);
    if (stored.file.empty() || member.name.empty() || member.name.back() == '/') return false;
    member.shown = member.name + " -> " + path.substr(bar + 1);
    member.kind = MemberKind::link;
    return true;
  }
  if (directory ? (type != 0 && type != 0040000) : (type != 0 && type != 0100000)) return false;
  // A directory's own entry is its path ending in '/'; any other member has
  // a name of its own.
  if (directory != stored.file.empty()) return false;
  if (directory && stored.parts.empty()) return false;
  if (*lowers && !has_small_letter(path)) path = lower_ascii(path);
  member.name = path;
  member.shown = path;
  member.kind = directory ? MemberKind::directory : MemberKind::file;
  return true;
}

bool lzh_members(const ArchiveBytes& archive, std::vector<Member>& members) {
  std::uint64_t offset = 0;
  std::string head;
  // The archive ends at a zero byte where a header would start, or at its
  // last byte.
  while (offset < archive.size) {
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(archive.size - offset, longest_lzh_base_header));
    if (!read_exact(archive, offset, length, head)) return false;
    if (head[0] == '\0') break;
    LzhHeader header;
    Member member;
    if (!lzh_header(archive, offset, head, header) || !lzh_member(header, member)) return false;
    member.stored = StoredData{
        .format = DataFormat::lzh, .header_offset = offset, .method = header.method, .crc = header.crc};
    const std::uint64_t data_start = offset + header.header_length;
    if (data_start > archive.size || header.data_length > archive.size - data_start) return false;
    members.push_back(std::move(member));
    offset = data_start + header.data_length;
  }
  return !members.empty();
}

}  // namespace

bool read_lzh_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(lzh_members, archive, members);
}

}  // namespace dos
