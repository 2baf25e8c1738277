#include "dos/formats/arj_data.h"

#include <algorithm>
#include <array>
#include <string>

#include "dos/formats/arj_codes.h"
#include "dos/formats/arj_directory.h"
#include "dos/formats/bytes.h"
#include "textrt/system/crc.h"

namespace dos {
namespace {

using Writer = std::function<bool(std::string_view piece)>;

// Stored data is read in pieces of this size.
constexpr std::size_t read_piece = 64u << 10;

// The decoded bytes wait in a ring that holds both methods' windows.
constexpr std::size_t ring_size = 32768;
constexpr std::size_t ring_mask = ring_size - 1;

// How far back a match of methods 1 to 3 may reach: arj's window.
constexpr std::uint64_t lz_window = 26624;
// Method 4's window; its code reaches no farther than 15,872 bytes back.
constexpr std::uint64_t fastest_window = 32768;

// Methods 1 to 3: the symbols of the character code are the 256 bytes and
// the match lengths 3 to 256; a distance's code gives its bit length (0 to
// 16); the code of code lengths has 19 symbols.
constexpr unsigned literals = 256;
constexpr unsigned shortest_match = 3;
constexpr unsigned char_symbols = arj_most_symbols;
constexpr unsigned distance_symbols = 17;
constexpr unsigned length_symbols = 19;
constexpr unsigned longest_code = arj_longest_code;

// The newest extraction version arj 3.10 reads.
constexpr unsigned newest_version_needed = 11;

// The decoded bytes: the window of those decoded last, handed to the
// writer each time the ring fills, with the CRC-32 of all handed on.
class Output {
 public:
  Output(std::uint64_t size, const Writer& write) : size_(size), write_(write) {}

  [[nodiscard]] bool full() const { return done_ == size_; }
  [[nodiscard]] bool refused() const { return refused_; }
  [[nodiscard]] std::uint32_t crc() const { return crc_; }

  // Called only while not full.
  void put(unsigned byte) {
    ring_[done_ & ring_mask] = static_cast<char>(byte);
    if ((++done_ & ring_mask) == 0) hand_on(ring_size);
  }

  // The length bytes from distance back, byte by byte (a match may overlap
  // what it makes); false when the match starts before the data or beyond
  // the window, or runs past the data's size.
  bool copy(std::uint64_t distance, unsigned length, std::uint64_t window) {
    if (distance > done_ || distance > window || length > size_ - done_) return false;
    for (unsigned k = 0; k < length; ++k) put(static_cast<unsigned char>(ring_[(done_ - distance) & ring_mask]));
    return true;
  }

  // Hands on what waits; false when the writer refused any of it.
  bool finish() {
    hand_on(done_ & ring_mask);
    return !refused_;
  }

 private:
  void hand_on(std::size_t length) {
    if (refused_ || length == 0) return;
    const std::string_view piece(ring_.data(), length);
    crc_ = textrt::system::crc32_update(crc_, piece);
    refused_ = !write_(piece);
  }

  std::uint64_t size_;
  const Writer& write_;
  std::array<char, ring_size> ring_{};
  std::uint64_t done_ = 0;
  std::uint32_t crc_ = 0;
  bool refused_ = false;
};

// A code of at most count symbols as arj writes the code of code lengths
// and the code of distances: width bits say how many lengths follow; none:
// the code has one symbol, the next width bits. A length is 3 bits; a 7
// goes on with a 1 bit for each length more, then a 0. After the special-th
// length (0: none), 2 bits give a run of zero lengths.
bool read_small_code(ArjBits& bits, unsigned count, unsigned width, unsigned special, ArjCode& code) {
  const unsigned n = bits.take(width);
  if (n == 0) {
    const unsigned symbol = bits.take(width);
    code.single(symbol);
    return symbol < count;
  }
  if (n > count) return false;
  std::array<std::uint8_t, length_symbols> lengths{};
  unsigned i = 0;
  while (i < n) {
    unsigned length = bits.peek(3);
    if (length == 7)
      for (unsigned mask = 1u << 12; (bits.peek(longest_code) & mask) != 0; mask >>= 1) ++length;
    if (length > longest_code) return false;
    bits.skip(length < 7 ? 3 : length - 3);
    lengths[i++] = static_cast<std::uint8_t>(length);
    if (i == special) i = std::min(i + bits.take(2), count);
  }
  return code.build(lengths.data(), count);
}

// The code of characters and match lengths: 9 bits say how many lengths
// follow (none: the code has one symbol, the next 9 bits), each in the
// code of code lengths: 0 is one zero length, 1 and 4 bits 3 to 18 of
// them, 2 and 9 bits 20 to 531 of them, and n above 2 a length of n - 2.
bool read_char_code(ArjBits& bits, const ArjCode& length_code, ArjCode& code) {
  const unsigned n = bits.take(9);
  if (n == 0) {
    const unsigned symbol = bits.take(9);
    code.single(symbol);
    return symbol < char_symbols;
  }
  if (n > char_symbols) return false;
  std::array<std::uint8_t, char_symbols> lengths{};
  unsigned i = 0;
  while (i < n) {
    const unsigned symbol = length_code.decode(bits);
    if (symbol == 0) ++i;
    else if (symbol == 1) i = std::min(i + 3 + bits.take(4), char_symbols);
    else if (symbol == 2) i = std::min(i + 20 + bits.take(9), char_symbols);
    else lengths[i++] = static_cast<std::uint8_t>(symbol - 2);
  }
  return code.build(lengths.data(), char_symbols);
}

// The codes of one block and how many symbols it holds.
struct Block {
  unsigned symbols_left = 0;
  ArjCode lengths;
  ArjCode chars;
  ArjCode distances;
};

// A block begins with its number of symbols (16 bits), then the code of
// code lengths, the character code and the distance code.
bool read_block(ArjBits& bits, Block& block) {
  block.symbols_left = bits.take(16);
  return block.symbols_left != 0 && read_small_code(bits, length_symbols, 5, 3, block.lengths) &&
         read_char_code(bits, block.lengths, block.chars) &&
         read_small_code(bits, distance_symbols, 5, 0, block.distances);
}

// A distance's code n gives n - 1 bits more, below a 1 bit: the distance
// less one.
std::uint64_t lz_distance(ArjBits& bits, const ArjCode& code) {
  const unsigned n = code.decode(bits);
  return (n == 0 ? 0 : (1u << (n - 1)) + bits.take(n - 1)) + 1;
}

Decoded decode_lz(ArjBits& bits, Output& out) {
  Block block;
  while (!out.full()) {
    if (block.symbols_left == 0 && !read_block(bits, block)) return Decoded::refused;
    --block.symbols_left;
    const unsigned symbol = block.chars.decode(bits);
    if (symbol < literals) {
      out.put(symbol);
    } else {
      const unsigned length = symbol - literals + shortest_match;
      if (!out.copy(lz_distance(bits, block.distances), length, lz_window)) return Decoded::refused;
    }
    // A writer that refused fails the decoding, whatever the data.
    if (out.refused()) return Decoded::failed;
    if (bits.overrun()) return Decoded::refused;
  }
  return Decoded::whole;
}

// A number in method 4's code: a 1 bit for each step, up to last - first
// of them, then a 0 unless there were that many; each step adds 2 to the
// power of the width so far, which starts at first and grows by one; then
// width bits more are added.
unsigned fastest_number(ArjBits& bits, unsigned first, unsigned last) {
  unsigned base = 0;
  unsigned width = first;
  while (width < last && bits.take(1) == 1) base += 1u << width++;
  return base + bits.take(width);
}

// A length number of 0 is a literal byte, the next 8 bits; n above 0 a
// match of n + 2 bytes, its distance less one in a number of 9 to 13 bits.
Decoded decode_fastest(ArjBits& bits, Output& out) {
  while (!out.full()) {
    const unsigned length = fastest_number(bits, 0, 7);
    if (length == 0) {
      out.put(bits.take(8));
    } else {
      const std::uint64_t distance = fastest_number(bits, 9, 13) + 1;
      if (!out.copy(distance, length - 1 + shortest_match, fastest_window)) return Decoded::refused;
    }
    if (out.refused()) return Decoded::failed;
    if (bits.overrun()) return Decoded::refused;
  }
  return Decoded::whole;
}

Decoded copy_stored(const ArchiveBytes& archive, const ArjData& data, const Writer& write) {
  // arj writes every stored byte, whatever the original size says.
  if (data.packed_size != data.size) return Decoded::refused;
  std::uint32_t crc = 0;
  std::string piece;
  for (std::uint64_t done = 0; done < data.size;) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(data.size - done, read_piece));
    if (!read_exact(archive, data.offset + done, length, piece)) return Decoded::refused;
    crc = textrt::system::crc32_update(crc, piece);
    if (!write(piece)) return Decoded::failed;
    done += length;
  }
  return crc == data.crc ? Decoded::whole : Decoded::refused;
}

// What arj 3.10 extracts and this decoder takes: a binary or text file of
// methods 0 to 4 (method 4 not from arj 0.xx, version 1, whose method 4
// differs), from a header that needs no later version, with no flag but
// those of path symbols and backups (no garbled member, no volume, no
// continued member), of no chapter.
bool decodes_header(const ArjLocalHeader& header, const Member& member, const StoredData& stored) {
  return header.name == member.name && header.size == member.size && header.crc == stored.crc &&
         std::to_string(header.method) == stored.method && header.method <= 4 &&
         !(header.method == 4 && header.version == 1) && header.version_needed <= newest_version_needed &&
         (header.type == arj_binary || header.type == arj_text) &&
         (header.flags & ~(arj_path_symbols | arj_backup)) == 0 && header.chapters == 0;
}

bool one_of_the_methods(const std::string& method) {
  return method.size() == 1 && method[0] >= '0' && method[0] <= '4';
}

// arj writes a text file made on another host with every byte's high bit
// cleared.
bool clears_high_bits(const ArjLocalHeader& header) { return header.type == arj_text && header.host != arj_unix; }

}  // namespace

bool decodes_arj_member(const Member& member) {
  if (!member.stored || member.stored->format != DataFormat::arj || member.kind != MemberKind::file) return false;
  const StoredData& stored = *member.stored;
  const std::size_t last_slash = member.name.rfind('/');
  const std::string_view last = std::string_view(member.name).substr(last_slash == std::string::npos ? 0 : last_slash + 1);
  return !stored.encrypted && !stored.multi_volume && one_of_the_methods(stored.method) &&
         last.find('\\') == std::string_view::npos;
}

Decoded decode_arj_data(const ArchiveBytes& archive, const ArjData& data, std::uint64_t cap, const Writer& write) {
  if (data.size > cap || data.method > 4 || data.offset > archive.size ||
      data.packed_size > archive.size - data.offset)
    return Decoded::refused;
  if (data.method == 0) return copy_stored(archive, data, write);
  ArjBits bits(archive, data.offset, data.packed_size);
  Output out(data.size, write);
  const Decoded decoded = data.method == 4 ? decode_fastest(bits, out) : decode_lz(bits, out);
  if (decoded != Decoded::whole) return decoded;
  if (!out.finish()) return Decoded::failed;
  return !bits.overrun() && bits.all_read() && out.crc() == data.crc ? Decoded::whole : Decoded::refused;
}

Decoded decode_arj_member(const ArchiveBytes& archive, const Member& member, std::uint64_t cap, const Writer& write) {
  if (!decodes_arj_member(member)) return Decoded::refused;
  ArjLocalHeader header;
  if (!read_arj_local_header(archive, member.stored->header_offset, header) ||
      !decodes_header(header, member, *member.stored))
    return Decoded::refused;
  const ArjData data{.offset = header.data_offset,
                     .packed_size = header.packed_size,
                     .method = header.method,
                     .size = header.size,
                     .crc = header.crc};
  if (!clears_high_bits(header)) return decode_arj_data(archive, data, cap, write);
  std::string cleared;
  return decode_arj_data(archive, data, cap, [&](std::string_view piece) {
    cleared.assign(piece);
    for (char& c : cleared) c = static_cast<char>(c & 0x7F);
    return write(cleared);
  });
}

}  // namespace dos
