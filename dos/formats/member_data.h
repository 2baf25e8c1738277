// A member's data decoded in this process from the archive's bytes: the
// ZIP and LZH members whose methods libarchive decodes, with libarchive,
// and the ARJ members of methods 0 to 4, with our own decoder
// (dos/formats/arj_data.h, which checks them in the same ways). The
// member comes from one of our directory readers, which say where its
// header lies and what its data must be: the decoder is handed the archive
// from that header on, and its entry must be the member (same last name,
// a plain file, the same size) and its data the member's (the same length
// and CRC). Anything else, and any error libarchive reports, refuses the
// member: the real archiver then has the last word on it. The input is
// hostile; no more than the cap is ever decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// Whether this process decodes a member stored so: ZIP stored, deflated and
// bzip2 members that are not encrypted; LZH -lh0-, -lh5-, -lh6- and -lh7-;
// ARJ methods 0 to 4 that are neither garbled nor of a multi-volume set,
// under names arj extracts by their last component (decodes_arj_member).
// Shrink, Reduce, Implode and the rest are the archivers'.
[[nodiscard]] bool decodes_in_process(const Member& member);

enum class Decoded {
  whole,    // all of it went to the writer, and it is what the archive says
  refused,  // not decoded here: the archiver has the last word
  failed,   // the writer refused some of it
};

// The CRC of a member's data of a format (CRC-32 for ZIP and ARJ, CRC-16
// for LZH) taken on over bytes, from crc (0 at the start).
[[nodiscard]] std::uint32_t data_crc(DataFormat format, std::string_view bytes, std::uint32_t crc = 0);

// Decodes member (one with stored data that decodes_in_process takes) from
// archive and hands its data to write in pieces. A member with more than
// cap bytes is refused once cap bytes have been decoded.
[[nodiscard]] Decoded decode_member(const ArchiveBytes& archive, const Member& member, std::uint64_t cap,
                                    const std::function<bool(std::string_view piece)>& write);

}  // namespace dos
