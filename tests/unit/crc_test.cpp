// The archives' CRCs: the check values of each, pieces that give the CRC of
// the whole, and CRC-32 held to zlib's over random data.
#include "textrt/system/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

using namespace textrt::system;

TEST(Crc, CheckValues) {
  struct Row {
    std::string bytes;
    std::uint16_t crc16;
    std::uint32_t crc32;
  };
  // CRC-16 starts from 0 and stays 0 over zero bytes, so the single NUL tells the two sums apart:
  // 0x0000 against 0xD202EF8D. It needs the counted constructor, since the literal "\0" would
  // convert to an empty string.
  const Row table[] = {
      {"", 0x0000, 0x00000000},
      {"123456789", 0xBB3D, 0xCBF43926},
      {"a", 0xE8C1, 0xE8B7BE43},
      {std::string(1, '\0'), 0x0000, 0xD202EF8D},
      {"The quick brown fox jumps over the lazy dog", 0xFCDF, 0x414FA339},
  };
  for (const Row& row : table) {
    EXPECT_EQ(crc16_update(0, row.bytes), row.crc16) << row.bytes;
    EXPECT_EQ(crc32_update(0, row.bytes), row.crc32) << row.bytes;
  }
}

TEST(Crc, PiecesGiveTheCrcOfTheWhole) {
  // The fixed seed gives the same bytes in each run.
  std::mt19937 random(7);
  std::string bytes(5000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::uint16_t whole16 = crc16_update(0, bytes);
  const std::uint32_t whole32 = crc32_update(0, bytes);
  // Each result goes back in as the next start value, beginning with 0. The sizes lie below, at
  // and above eight bytes; 4999 leaves a last piece of one byte, which substr cuts to what
  // remains.
  for (const std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 4999u}) {
    std::uint16_t crc16 = 0;
    std::uint32_t crc32 = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::string_view part = std::string_view(bytes).substr(at, piece);
      crc16 = crc16_update(crc16, part);
      crc32 = crc32_update(crc32, part);
    }
    EXPECT_EQ(crc16, whole16) << piece;
    EXPECT_EQ(crc32, whole32) << piece;
  }
}

TEST(Crc, Crc32IsZlibs) {
  std::mt19937 random(11);
  // Lengths 0 to 199 cover the empty text and every remainder of a short block. ASSERT stops at
  // the first length that differs.
  for (std::size_t size = 0; size < 200; ++size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const auto expected =
        static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
    ASSERT_EQ(crc32_update(0, bytes), expected) << size;
  }
}
