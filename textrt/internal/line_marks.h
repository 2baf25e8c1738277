// What the files unit's reading of lines shares with the finding of its
// marks: the bytes a line's reading looks at, and where they are in a slice
// of a buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textrt::detail {

inline constexpr unsigned char carriage_return = 13;
inline constexpr unsigned char line_feed = 10;
inline constexpr unsigned char end_of_data = 26;  // Ctrl-Z

// Bytes that need a look of their own while a line is collected.
inline constexpr std::array<bool, 256> special_bytes = [] {
  std::array<bool, 256> table{};
  table[0] = table[line_feed] = table[carriage_return] = table[end_of_data] = true;
  return table;
}();

// Bytes of the buffer looked at for marks at a time; the marks of a slice
// are at most this many, and a few more places are written past them.
inline constexpr std::size_t mark_slice = 4096;
inline constexpr std::size_t mark_room = mark_slice + 64;

// Writes to out the places of the marks in buffer[from, to) (at most
// mark_slice bytes), lowest first, and gives their number; out has room for
// mark_room places. buffer[from - 1] is read, also when from is 0: the byte
// before a buffer is there, and no carriage return. When capitals is not
// null, capitals[i] gets buffer[i] with a to z as A to Z, for each i of the
// slice. The marks are the bytes a line's reading looks at but
// the line feed right after a carriage return (buffer[from - 1] counts for
// the first byte when from is above 0): that one is read with the carriage
// return, as the end of its line, or (after a line feed kept in a line)
// inside a line that the first line feed already sends the full way. So a
// line whose first mark is a carriage return ends there, and one mark is
// passed per line.
[[nodiscard]] std::size_t find_marks(const unsigned char* buffer, std::size_t from, std::size_t to,
                                     std::uint32_t* out, unsigned char* capitals = nullptr);

}  // namespace textrt::detail
