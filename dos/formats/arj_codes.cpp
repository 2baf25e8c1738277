/*
 * Buffers packed bytes in a 64-bit word and turns code lengths into tables that map the next 16
 * bits to a symbol. A code must be set by build or single before decode is called. decode peeks 16
 * bits but skips just the matched code's length, so the bits of what follows stay in the stream.
 */
#include "dos/formats/arj_codes.h"

#include <algorithm>

#include "dos/formats/bytes.h"

namespace dos {
namespace {

// The packed data is read in pieces of this size.
constexpr std::size_t read_piece = 64u << 10;

}  // namespace

void ArjBits::refill() {
  // Stops at 57 to 64 held bits, where another byte would not fit; bits already taken fall off the
  // top.
  while (held_count_ <= 56) {
    held_ = held_ << 8 | next_byte();
    held_count_ += 8;
  }
}

unsigned ArjBits::next_byte() {
  if (at_ == piece_.size()) {
    if (left_ == 0) return 0;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left_, read_piece));
    if (!read_exact(archive_, next_, length, piece_)) {
      // The stream goes on as zeros; callers learn of the failure from overrun().
      failed_ = true;
      left_ = 0;
      return 0;
    }
    next_ += length;
    left_ -= length;
    at_ = 0;
  }
  return static_cast<unsigned char>(piece_[at_++]);
}

bool ArjCode::build(const std::uint8_t* lengths, unsigned count) {
  single_ = false;
  if (count > arj_most_symbols) return false;
  counts_.fill(0);
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    if (lengths[symbol] > arj_longest_code) return false;
    ++counts_[lengths[symbol]];
  }
  counts_[0] = 0;
  std::uint32_t code = 0;  // the next code, as 16 bits
  std::array<std::uint16_t, arj_longest_code + 1> next{};
  for (unsigned length = 1; length <= arj_longest_code; ++length) {
    starts_[length] = code;
    firsts_[length] = static_cast<std::uint16_t>(length == 1 ? 0 : firsts_[length - 1] + counts_[length - 1]);
    next[length] = firsts_[length];
    code += counts_[length] << (arj_longest_code - length);
  }
  // Lengths 1, 2, 2 cover 32768 + 16384 + 16384 = 65536 values, exactly full. All-zero lengths are
  // refused too, and an oversubscribed code would make fill_quick write past its table.
  if (code != 1u << arj_longest_code) return false;
  for (unsigned symbol = 0; symbol < count; ++symbol)
    if (lengths[symbol] != 0) sorted_[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  fill_quick();
  return true;
}

unsigned ArjCode::decode(ArjBits& bits) const {
  if (single_) return symbol_;
  const unsigned code = bits.peek(arj_longest_code);
  if (const unsigned entry = quick_[code >> (arj_longest_code - quick_bits)]; entry != 0) {
    bits.skip(entry & 0x1F);
    return entry >> 5;
  }
  // Left-aligned codes rise with length, so the first range that holds code is the right one.
  for (unsigned length = quick_bits + 1; length <= arj_longest_code; ++length) {
    const std::uint32_t offset = code - starts_[length];
    if (offset < static_cast<std::uint32_t>(counts_[length]) << (arj_longest_code - length)) {
      bits.skip(length);
      return sorted_[firsts_[length] + (offset >> (arj_longest_code - length))];
    }
  }
  return 0;  // not reached: a complete code has every code
}

void ArjCode::fill_quick() {
  quick_.fill(0);
  for (unsigned length = 1; length <= quick_bits; ++length) {
    // Each code owns every index that begins with its bits: with lengths 1, 2, 2, the first 2-bit
    // code fills 512 to 767.
    const unsigned span = 1u << (quick_bits - length);
    for (unsigned k = 0; k < counts_[length]; ++k) {
      const unsigned first = (starts_[length] >> (arj_longest_code - quick_bits)) + k * span;
      const unsigned entry = static_cast<unsigned>(sorted_[firsts_[length] + k]) << 5 | length;
      std::fill_n(quick_.begin() + first, span, static_cast<std::uint16_t>(entry));
    }
  }
}

}  // namespace dos
