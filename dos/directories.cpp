#include "dos/directories.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace dos {
namespace {

// ---- bytes ----

unsigned byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::uint32_t le16(std::string_view bytes, std::size_t at) { return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8; }

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return le16(bytes, at) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

// Exactly length bytes at offset, or false.
bool read_exact(const ArchiveBytes& archive, std::uint64_t offset, std::size_t length, std::string& out) {
  if (offset > archive.size || length > archive.size - offset) return false;
  out.clear();
  if (!archive.read || !archive.read(offset, length, out)) return false;
  return out.size() == length;
}

// Printable ASCII only: the archivers' listings show other bytes in ways of
// their own (escaped, converted from a code page, replaced by '?').
bool plain_text(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool has_small_letter(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

std::array<std::uint32_t, 256> crc32_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t crc32_of(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = crc32_table();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The CRC of LZH headers and data: CRC-16 with polynomial 0x8005, reflected.
std::uint32_t crc16_of(std::string_view bytes) {
  std::uint32_t crc = 0;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return crc;
}

// ---- ZIP ----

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
  Member member;
  member.name = std::string(name);
  member.shown = member.name;
  member.size = size;
  member.kind = *kind;
  members.push_back(std::move(member));
  at += total;
  return true;
}

// ---- LZH ----

constexpr std::size_t longest_lzh_base_header = 2 + 255;
constexpr int most_lzh_extensions = 64;

struct LzhHeader {
  int level = 0;
  std::string method;
  std::uint64_t original = 0;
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
  if (crc16_of(zeroed) != *header.header_crc) return false;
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

// Splits a path at its separators into parts that must each be a plain
// name: no empty part but a leading one (an absolute name) and, where
// allowed, a trailing one (a directory's name); no "." or "..", which
// lhasa takes out of paths in ways of its own.
bool split_path(std::string_view path, std::string_view separators, bool trailing_allowed,
                std::vector<std::string>& parts, bool& absolute, bool& trailing) {
  absolute = !path.empty() && separators.find(path.front()) != std::string_view::npos;
  if (absolute) path.remove_prefix(1);
  trailing = !path.empty() && separators.find(path.back()) != std::string_view::npos;
  if (trailing) {
    if (!trailing_allowed) return false;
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
    if (!split_path(header.base_name, "\\/", true, path.parts, path.absolute, trailing)) return false;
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
    if (!split_path(folder, "\xff", false, path.parts, path.absolute, trailing)) return false;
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
  member = Member{};
  member.size = header.original;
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

// ---- ARJ ----

constexpr std::size_t longest_arj_header = 2600;
constexpr std::size_t arj_first_header_size = 30;
constexpr int most_arj_extensions = 16;

enum ArjFileType { arj_binary = 0, arj_text = 1, arj_main = 2, arj_directory = 3, arj_special = 6 };

enum ArjFlag {
  arj_garbled = 0x01,
  arj_path_symbols = 0x10,
  arj_backup = 0x20,
};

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
  return byte_at(header, 6) == arj_main && (flags & ~(arj_garbled | arj_path_symbols | arj_backup)) == 0;
}

// A local header as `arj v` shows it: hosts MS-DOS, Unix, Windows; files,
// text files, directories and Unix special files (links, devices, which
// carry an extended header 'U').
bool arj_member(std::string_view header, std::string_view extensions, std::size_t sequence, Member& member) {
  const unsigned host = byte_at(header, 3);
  const unsigned flags = byte_at(header, 4);
  const unsigned type = byte_at(header, 6);
  if (host != 0 && host != 2 && host != 10 && host != 11) return false;
  if ((flags & ~(arj_garbled | arj_path_symbols | arj_backup)) != 0) return false;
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
    const std::uint64_t data_start = offset + header.header_length;
    if (data_start > archive.size || header.data_length > archive.size - data_start) return false;
    members.push_back(std::move(member));
    offset = data_start + header.data_length;
  }
  return !members.empty();
}

bool arj_members(const ArchiveBytes& archive, std::vector<Member>& members) {
  std::uint64_t offset = 0;
  std::string header;
  std::string extensions;
  if (!arj_header(archive, offset, header, extensions) || !arj_main_header(header) || !extensions.empty())
    return false;
  while (true) {
    if (!arj_header(archive, offset, header, extensions)) return false;
    if (header.empty()) break;
    Member member;
    if (!arj_member(header, extensions, members.size() + 1, member)) return false;
    const std::uint64_t packed = le32(header, 12);
    if (packed > archive.size - offset) return false;
    offset += packed;
    members.push_back(std::move(member));
  }
  return !members.empty();
}

}  // namespace

ArchiveBytes bytes_in_memory(std::string_view data) {
  ArchiveBytes bytes;
  bytes.size = data.size();
  bytes.read = [data](std::uint64_t offset, std::size_t length, std::string& out) {
    if (offset > data.size()) return false;
    out.assign(data.substr(static_cast<std::size_t>(offset), length));
    return true;
  };
  return bytes;
}

namespace {

// A refused archive leaves no members behind.
bool all_or_none(bool (*read)(const ArchiveBytes&, std::vector<Member>&), const ArchiveBytes& archive,
                 std::vector<Member>& members) {
  members.clear();
  if (read(archive, members)) return true;
  members.clear();
  return false;
}

}  // namespace

bool read_zip_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(zip_members, archive, members);
}

bool read_lzh_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(lzh_members, archive, members);
}

bool read_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members) {
  return all_or_none(arj_members, archive, members);
}

}  // namespace dos
