// The data of ARJ members decoded in this process, from the archive's
// bytes: method 0 (stored), methods 1 to 3 (LZ77 over a window of 26,624
// bytes, coded in blocks of static Huffman codes) and method 4 (LZ77 over
// a window of 32 KiB, lengths and distances in a simple code of their
// own). The data must be what the member's header says: its original size,
// its CRC-32, and all of its packed bytes read as arj reads them. Anything
// else refuses the member: garbled (encrypted) members, members of
// multi-volume archives, methods and flags not known here, a header newer
// than arj 3.10 reads, codes that arj would read otherwise than as written
// (incomplete Huffman codes, references before the data's start, runs past
// its end). Then the real arj has the last word. The input is hostile: no
// more than the member's size, and never more than the cap, is decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"
#include "dos/formats/member_data.h"

namespace dos {

// Where a member's packed data lies and what it must decode to.
struct ArjData {
  std::uint64_t offset = 0;  // of the packed data, from the archive's start
  std::uint64_t packed_size = 0;
  unsigned method = 0;     // 0 to 4
  std::uint64_t size = 0;  // original size
  std::uint32_t crc = 0;   // CRC-32 of the original data
};

// Whether this process decodes the ARJ member: methods 0 to 4, neither
// garbled nor of a multi-volume set, under a name that arj extracts by its
// last component. arj on Unix takes only '/' for a separator: from
// "DOCS\FILE_ID.DIZ" it makes a file of that whole name, which the adapter
// never takes for FILE_ID.DIZ, so such a member stays arj's and both ways
// end alike.
[[nodiscard]] bool decodes_arj_member(const Member& member);

// Decodes the packed data and hands it to write in pieces, checking its
// CRC as it goes. Whole only when all of it is the member's; a writer that
// refuses fails the decoding. Data of more than cap bytes is refused
// before any is decoded.
[[nodiscard]] Decoded decode_arj_data(const ArchiveBytes& archive, const ArjData& data, std::uint64_t cap,
                                      const std::function<bool(std::string_view piece)>& write);

// Decodes a member of read_arj_directory's that decodes_arj_member takes:
// its local header is read again
// at its offset and must be the member's (the same name, size, method and
// CRC), a binary or text file that arj 3.10 extracts, neither garbled nor
// part of a multi-volume set. A text member made on a host other than Unix
// is written as arj writes it, every byte without its high bit (its CRC is
// that of the bytes as stored).
[[nodiscard]] Decoded decode_arj_member(const ArchiveBytes& archive, const Member& member, std::uint64_t cap,
                                        const std::function<bool(std::string_view piece)>& write);

}  // namespace dos
