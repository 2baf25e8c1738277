// Our decoder of ARJ member data over arbitrary bytes: it ends, never hands
// on more than the member's size nor more than the cap, reads nothing past
// the member's packed data, gives the same on a second run, and what it
// calls whole has the member's size and CRC. A writer that refuses makes
// the decoding fail.
//
// The first byte picks what the rest is: bit 0 clear, an archive whose
// members are decoded as the adapters decode them; set, a method's packed
// data alone (then a byte for the method and 18 bits for the size). Bit 1
// makes the writer refuse after some bytes; the bits above pick the cap.
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos/formats/arj_data.h"
#include "dos/formats/arj_directory.h"
#include "dos/formats/member_data.h"
#include "tests/unit/memory_archive_fixture.h"

namespace {

struct Run {
  dos::Decoded result = dos::Decoded::refused;
  std::string out;
  bool refused_once = false;
};

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A writer that takes no more than most bytes, and aborts on any byte past
// limit.
dos::Decoded collect(Run& run, std::uint64_t limit, std::uint64_t most,
                     const std::function<dos::Decoded(const std::function<bool(std::string_view)>&)>& decode) {
  run.result = decode([&](std::string_view piece) {
    if (run.out.size() + piece.size() > limit) std::abort();
    if (run.out.size() >= most) {
      run.refused_once = true;
      return false;
    }
    run.out.append(piece);
    return true;
  });
  if (run.refused_once != (run.result == dos::Decoded::failed)) std::abort();
  return run.result;
}

void same(const Run& a, const Run& b) {
  if (a.result != b.result || a.out != b.out) std::abort();
}

// Every member the adapters would decode, from the whole archive and from
// the archive cut right after the member's packed data.
void fuzz_archive(std::string_view bytes, std::uint64_t cap, std::uint64_t most) {
  const dos::ArchiveBytes archive = bytes_in_memory(bytes);
  std::vector<dos::Member> members;
  if (!dos::read_arj_directory(archive, members)) return;
  for (const dos::Member& member : members) {
    if (!dos::decodes_in_process(member)) continue;
    const std::uint64_t limit = std::min<std::uint64_t>(member.size, cap);
    const auto decode_from = [&](const dos::ArchiveBytes& from) {
      return [&](const std::function<bool(std::string_view)>& write) {
        return dos::decode_member(from, member, cap, write);
      };
    };
    Run run;
    collect(run, limit, most, decode_from(archive));
    dos::ArjLocalHeader header;
    const bool header_read = dos::read_arj_local_header(archive, member.stored->header_offset, header);
    if (run.result == dos::Decoded::whole) {
      if (!header_read || run.out.size() != member.size) std::abort();
      // A text made on another host comes out with its high bits cleared.
      const bool cleared = header.type == dos::arj_text && header.host != dos::arj_unix;
      if (!cleared && crc_of(run.out) != member.stored->crc) std::abort();
      if (cleared)
        for (char c : run.out)
          if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    }
    if (!header_read) continue;
    const dos::ArchiveBytes cut = bytes_in_memory(bytes.substr(0, header.data_offset + header.packed_size));
    Run again;
    collect(again, limit, most, decode_from(cut));
    same(run, again);
  }
}

// A method's packed data alone: decoded with CRC 0, then with the CRC of
// what came out.
void fuzz_packed(std::string_view bytes, std::uint64_t cap, std::uint64_t most) {
  if (bytes.size() < 4) return;
  const unsigned method = static_cast<unsigned char>(bytes[0]) % 6;  // 5: refused
  const std::uint64_t size = static_cast<unsigned char>(bytes[1]) | static_cast<unsigned char>(bytes[2]) << 8 |
                             (static_cast<unsigned char>(bytes[3]) & 0x03) << 16;
  const std::string_view packed = bytes.substr(4);
  const dos::ArchiveBytes archive = bytes_in_memory(packed);
  dos::ArjData data{.offset = 0, .packed_size = packed.size(), .method = method, .size = size, .crc = 0};
  const std::uint64_t limit = std::min<std::uint64_t>(size, cap);
  const auto decode = [&](const std::function<bool(std::string_view)>& write) {
    return dos::decode_arj_data(archive, data, cap, write);
  };
  Run first;
  collect(first, limit, most, decode);
  if (first.result == dos::Decoded::whole && (first.out.size() != size || crc_of(first.out) != 0)) std::abort();
  if (size > cap && !first.out.empty()) std::abort();
  if (first.result == dos::Decoded::failed || first.out.size() != size) return;
  data.crc = crc_of(first.out);
  Run second;
  collect(second, limit, most, decode);
  if (second.out != first.out || second.result == dos::Decoded::failed) std::abort();
  if (second.result == dos::Decoded::whole && crc_of(second.out) != data.crc) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 1) return 0;
  const bool packed_alone = (data[0] & 1) != 0;
  const std::uint64_t most = (data[0] & 2) != 0 ? 100 : ~std::uint64_t{0};
  const std::uint64_t cap = std::uint64_t{1} << (8 + (data[0] >> 2) % 13);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (packed_alone) fuzz_packed(bytes, cap, most);
  else fuzz_archive(bytes, cap, most);
  return 0;
}
