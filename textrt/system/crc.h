// The CRCs of the archives: CRC-16 of LZH headers and data, CRC-32 of ZIP
// and ARJ. Each goes on from the CRC of the bytes before (0 for none), so a
// member's data can be checked piece by piece.
#pragma once

#include <cstdint>
#include <string_view>

namespace textrt::system {

// CRC-16 with the polynomial 0x8005, reflected, starting from 0 and not
// inverted: "123456789" gives 0xBB3D.
[[nodiscard]] std::uint16_t crc16_update(std::uint16_t crc, std::string_view bytes);
// CRC-32 with the polynomial 0x04C11DB7, reflected, inverted before and
// after: "123456789" gives 0xCBF43926.
[[nodiscard]] std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes);

}  // namespace textrt::system
