// The decoding of ZIP and LZH member data in the adapters' own process, over
// arbitrary bytes: it never crashes, never hands on more than the member's
// size nor more than the cap, and what it calls whole is the member's size
// and CRC as its directory gives them. A writer that refuses makes the
// decoding fail.
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos/formats/lzh_directory.h"
#include "dos/formats/member_data.h"
#include "dos/formats/zip_directory.h"
#include "tests/unit/memory_archive_fixture.h"

namespace {

// The CRC of LZH data, bit by bit: a second way to the value the decoder
// computes with a table.
std::uint32_t crc16_of(std::string_view bytes) {
  std::uint32_t crc = 0;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return crc;
}

std::uint32_t crc_of(dos::DataFormat format, std::string_view bytes) {
  if (format == dos::DataFormat::lzh) return crc16_of(bytes);
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the kind of archive the rest is, and whether the
  // writer refuses after some bytes; the second picks the cap.
  const bool zip = (data[0] & 1) == 0;
  const bool writer_refuses = (data[0] & 2) != 0;
  const std::uint64_t cap = std::uint64_t{1} << (8 + data[1] % 13);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const dos::ArchiveBytes archive = bytes_in_memory(bytes);
  std::vector<dos::Member> members;
  if (!(zip ? dos::read_zip_directory(archive, members) : dos::read_lzh_directory(archive, members))) return 0;
  for (const dos::Member& member : members) {
    if (!dos::decodes_in_process(member)) continue;
    std::string out;
    bool refused_once = false;
    const dos::Decoded decoded = dos::decode_member(archive, member, cap, [&](std::string_view piece) {
      if (out.size() + piece.size() > member.size || out.size() + piece.size() > cap) std::abort();
      if (writer_refuses && !out.empty()) {
        refused_once = true;
        return false;
      }
      out.append(piece);
      return true;
    });
    if (refused_once != (decoded == dos::Decoded::failed)) std::abort();
    if (decoded == dos::Decoded::whole &&
        (out.size() != member.size || crc_of(member.stored->format, out) != member.stored->crc))
      std::abort();
  }
  return 0;
}
