// The headers of an ARJ archive, read from the archive's bytes in this
// process, so that arj need not run just to list it. The reader gives the
// members as parse_arj_listing gives them for `arj v`, or refuses whenever
// the archive holds anything of which it is not certain how arj would show
// it: then the archiver's listing decides. The input is hostile: every read
// is bounds-checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// Flags of an ARJ header.
inline constexpr unsigned arj_garbled = 0x01;       // encrypted with a password
inline constexpr unsigned arj_volume = 0x04;        // goes on in the next volume
inline constexpr unsigned arj_continued = 0x08;     // the rest of a member begun in the volume before
inline constexpr unsigned arj_path_symbols = 0x10;  // the name's separators were made '/'
inline constexpr unsigned arj_backup = 0x20;

// Types of an ARJ member.
inline constexpr unsigned arj_binary = 0;
inline constexpr unsigned arj_text = 1;

// Hosts of an ARJ member.
inline constexpr unsigned arj_unix = 2;

// The main header, then the local headers; each member's number is the one
// `arj v` gives it ("001" for the first), which its -# switch takes. True
// with members filled in archive order; false, and no members, when it
// refuses the archive.
// Each member's stored data is that of its local header: its offset, the
// method's number ("0" to "9"), the CRC-32, garbled as encrypted.
[[nodiscard]] bool read_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members);
// The members an archive cut short or damaged after them holds whole, as
// read_arj_directory reads them: true with those before the damage, false
// for an archive that read_arj_directory takes or that has none before it.
[[nodiscard]] bool read_damaged_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members);

// A member's local header, read again where the directory found it: what
// the decoder of its data needs to find and check it.
struct ArjLocalHeader {
  std::string name = {};
  unsigned version = 0;         // of the arj that made it
  unsigned version_needed = 0;  // the lowest that extracts it
  unsigned host = 0;            // 0 MS-DOS, 2 Unix, 10 and 11 Windows, ...
  unsigned flags = 0;
  unsigned method = 0;
  unsigned type = 0;
  std::uint64_t packed_size = 0;
  std::uint64_t size = 0;  // original size
  std::uint32_t crc = 0;   // CRC-32 of the original data
  unsigned chapters = 0;   // the chapter range of a chapter archive's member; 0 in others
  std::uint64_t data_offset = 0;  // where the packed data begins, after the extended headers
};

// The local header at offset, its CRC checked, without extended headers,
// with its packed data inside the archive; false otherwise.
[[nodiscard]] bool read_arj_local_header(const ArchiveBytes& archive, std::uint64_t offset, ArjLocalHeader& header);

}  // namespace dos
