#include "textrt/system/crc.h"

#include <array>

namespace textrt::system {
namespace {

// The reflected table of a polynomial: entry n is the CRC of the byte n.
template <typename Word>
constexpr std::array<Word, 256> byte_table(Word reflected_polynomial) {
  std::array<Word, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    Word c = static_cast<Word>(n);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<Word>((c >> 1) ^ reflected_polynomial) : static_cast<Word>(c >> 1);
    table[n] = c;
  }
  return table;
}

constexpr auto crc16_table = byte_table<std::uint16_t>(0xA001u);

// CRC-32 eight bytes a step: table k gives the CRC of a byte followed by k
// zero bytes, so that eight lookups take the place of eight steps.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Crc32Tables crc32_tables() {
  Crc32Tables tables{};
  tables[0] = byte_table<std::uint32_t>(0xEDB88320u);
  for (std::size_t k = 1; k < 8; ++k)
    for (unsigned n = 0; n < 256; ++n)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
  return tables;
}

constexpr Crc32Tables crc32_table = crc32_tables();

std::uint32_t little_endian32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, std::string_view bytes) {
  for (const char c : bytes) crc = static_cast<std::uint16_t>(crc16_table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8));
  return crc;
}

std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes) {
  const auto& t = crc32_table;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  crc = ~crc;
  for (; left >= 8; left -= 8, p += 8) {
    const std::uint32_t low = little_endian32(p) ^ crc;
    const std::uint32_t high = little_endian32(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; left > 0; --left, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace textrt::system
