// Our decoder of ARJ member data on hand-made streams: the bits of a block
// written out one by one, each stream decoding to its bytes or refused.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include "test_support.h"

#include "dos/formats/arj_data.h"
#include "dos/formats/member_data.h"
#include "arj_data_fixture.h"

using namespace arj_fixture;
using dos::Decoded;

namespace {

// Bits as arj writes them, the most significant bit of each byte first.
class Bits {
 public:
  Bits& put(unsigned value, unsigned width) {
    for (unsigned k = width; k-- > 0;) {
      acc_ = static_cast<unsigned>(acc_ << 1 | ((value >> k) & 1));
      if (++count_ == 8) {
        bytes_ += static_cast<char>(acc_);
        acc_ = count_ = 0;
      }
    }
    return *this;
  }
  std::string bytes() const { return count_ == 0 ? bytes_ : bytes_ + static_cast<char>(acc_ << (8 - count_)); }

 private:
  std::string bytes_;
  unsigned acc_ = 0;
  unsigned count_ = 0;
};

std::uint32_t crc_of(std::string_view data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Method 4's numbers: a literal is 0 and 8 bits; a match of length 3 is
// "1 0 0", then its distance less one, "0" and 9 bits.
Bits& literal4(Bits& bits, char c) { return bits.put(0, 1).put(static_cast<unsigned char>(c), 8); }

Bits& match3_of_4(Bits& bits, unsigned distance) { return bits.put(0b100, 3).put(0, 1).put(distance - 1, 9); }

// Method 1's block of single-symbol codes: symbols of no bits each.
std::string single_block_1(unsigned symbols, unsigned char_symbol, unsigned distance_symbol = 0) {
  Bits bits;
  bits.put(symbols, 16).put(0, 5).put(0, 5);           // the code of code lengths: one symbol
  bits.put(0, 9).put(char_symbol, 9);                  // the character code: one symbol
  bits.put(0, 5).put(distance_symbol, 5);              // the distance code: one symbol
  return bits.bytes();
}

TEST(ArjStreams, HandMadeStreamsDecodeOrAreRefused) {
  struct Case {
    std::string name;
    unsigned method;
    std::string packed;
    std::string original;  // what it must decode to; its size and CRC are the member's
    Decoded result;
  };
  Bits aaaa;
  match3_of_4(literal4(aaaa, 'A'), 1);
  Bits early;
  match3_of_4(early, 1);
  Bits abab;
  match3_of_4(literal4(literal4(abab, 'A'), 'B'), 2);
  Bits incomplete;  // the code of code lengths: one length of 1 bit, half a code
  incomplete.put(100, 16).put(1, 5).put(1, 3).put(0, 2);
  const std::vector<Case> cases = {
      {"method 4: a literal and a match", 4, aaaa.bytes(), "AAAA", Decoded::whole},
      {"method 4: two literals and an overlapping match", 4, abab.bytes(), "ABABA", Decoded::whole},
      {"method 4: two zero bytes more", 4, aaaa.bytes() + std::string(2, '\0'), "AAAA", Decoded::whole},
      {"method 4: three zero bytes more", 4, aaaa.bytes() + std::string(3, '\0'), "AAAA", Decoded::refused},
      {"method 4: a match before the data", 4, early.bytes(), std::string(3, '\0'), Decoded::refused},
      {"method 4: a match past the size", 4, aaaa.bytes(), "AAA", Decoded::refused},
      {"method 4: more than the data holds", 4, aaaa.bytes(), "AAAA" + std::string(40, '\0'), Decoded::refused},
      {"method 4: no data", 4, "", "", Decoded::whole},
      {"method 1: single-symbol codes", 1, single_block_1(4, 'A'), "AAAA", Decoded::whole},
      {"method 3: single-symbol codes, 65535 of them", 3, single_block_1(65535, 'q'), std::string(65535, 'q'),
       Decoded::whole},
      {"method 1: a block of no symbols", 1, single_block_1(0, 'A'), "AAAA", Decoded::refused},
      {"method 1: a character beyond the code", 1, single_block_1(4, 510), "AAAA", Decoded::refused},
      {"method 1: a match before the data", 1, single_block_1(1, 256), std::string(3, '\0'), Decoded::refused},
      {"method 2: a distance code of a symbol beyond it", 2, single_block_1(4, 'A', 17), "AAAA", Decoded::refused},
      {"method 1: an incomplete code", 1, incomplete.bytes(), "AAAA", Decoded::refused},
      {"method 0: stored", 0, "stored", "stored", Decoded::whole},
      {"method 0: sizes that differ", 0, "stored!", "stored", Decoded::refused},
      {"method 5", 5, "stored", "stored", Decoded::refused},
  };
  for (const Case& c : cases) {
    const std::string archive = "lead" + c.packed + "tail";
    const dos::ArjData data{.offset = 4,
                            .packed_size = c.packed.size(),
                            .method = c.method,
                            .size = c.original.size(),
                            .crc = crc_of(c.original)};
    std::string out;
    const Decoded result = dos::decode_arj_data(bytes_in_memory(archive), data, no_cap, [&](std::string_view piece) {
      out.append(piece);
      return true;
    });
    EXPECT_EQ(result, c.result) << c.name;
    if (result == Decoded::whole) {
      EXPECT_EQ(out, c.original) << c.name;
    }
    EXPECT_LE(out.size(), c.original.size()) << c.name;
  }
}

}  // namespace
