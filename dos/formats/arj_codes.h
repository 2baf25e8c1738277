// What ARJ's packed data is made of: a stream of bits, read most
// significant bit first, and the prefix codes that methods 1 to 3 build
// from code lengths. Bits past the data read as zeros, as arj reads them;
// how many were taken says whether arj would have read the data to its end.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dos/formats/archive_bytes.h"

namespace dos {

// The longest code ARJ's codes have, and the most bits read at once.
inline constexpr unsigned arj_longest_code = 16;
// The most symbols a code has: the 256 bytes and the match lengths 3 to 256.
inline constexpr unsigned arj_most_symbols = 510;

// The packed data of size bytes at offset in the archive, read in pieces.
class ArjBits {
 public:
  ArjBits(const ArchiveBytes& archive, std::uint64_t offset, std::uint64_t size)
      : archive_(archive), next_(offset), left_(size), size_(size) {}

  // The next n bits (n at most 16), not taken.
  unsigned peek(unsigned n) {
    if (n == 0) return 0;
    if (held_count_ < arj_longest_code) refill();
    return static_cast<unsigned>(held_ >> (held_count_ - n)) & ((1u << n) - 1);
  }
  void skip(unsigned n) {
    if (held_count_ < arj_longest_code) refill();
    held_count_ -= n;
    taken_ += n;
  }
  unsigned take(unsigned n) {
    const unsigned value = peek(n);
    skip(n);
    return value;
  }

  // Whether more bits were taken than the data holds, or a read failed.
  [[nodiscard]] bool overrun() const { return failed_ || (taken_ + 7) / 8 > size_; }
  // Whether arj has read every packed byte by now: it reads two bytes
  // ahead of the bits it takes, and calls data it has not read to its end
  // a CRC error.
  [[nodiscard]] bool all_read() const { return size_ <= 2 + (taken_ + 7) / 8; }

 private:
  void refill();
  unsigned next_byte();

  const ArchiveBytes& archive_;
  std::uint64_t next_;  // where the next piece is read
  std::uint64_t left_;  // packed bytes not read yet
  std::uint64_t size_;
  std::string piece_;
  std::size_t at_ = 0;
  std::uint64_t held_ = 0;
  unsigned held_count_ = 0;
  std::uint64_t taken_ = 0;
  bool failed_ = false;
};

// A prefix code as arj builds it from code lengths: the codes of each
// length follow those of the length before, the symbols of one length in
// their order (a canonical code).
class ArjCode {
 public:
  // The code of a single symbol, which takes no bits.
  void single(unsigned symbol) {
    single_ = true;
    symbol_ = symbol;
  }

  // From the code lengths of count symbols (0: unused, at most 16); false
  // unless they fill the code space exactly, as every code arj writes does.
  [[nodiscard]] bool build(const std::uint8_t* lengths, unsigned count);

  // The next symbol.
  [[nodiscard]] unsigned decode(ArjBits& bits) const;

 private:
  // Codes of up to quick_bits bits are found by one look-up: the symbol
  // shifted by 5 with the code's length; 0 for a longer code.
  static constexpr unsigned quick_bits = 10;

  void fill_quick();

  bool single_ = false;
  unsigned symbol_ = 0;
  std::array<std::uint16_t, arj_longest_code + 1> counts_{};  // of the codes of each length
  std::array<std::uint32_t, arj_longest_code + 1> starts_{};  // each length's first code, as 16 bits
  std::array<std::uint16_t, arj_longest_code + 1> firsts_{};  // each length's first place in sorted_
  std::array<std::uint16_t, arj_most_symbols> sorted_{};      // symbols by length, then by value
  std::array<std::uint16_t, 1u << quick_bits> quick_{};
};

}  // namespace dos
