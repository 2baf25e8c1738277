// A file's buffer whose bytes texts may take without a copy (read_line's
// lines): the buffer stays while a text on it lives. Its file lets it go
// when it needs the room again for new bytes or is closed; a buffer let go
// with texts on it (an orphan) is freed with the last of them, and until
// then its bytes stay as they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textrt/text.h"

namespace textrt {

namespace detail {
// Bytes before a buffer's first byte, all 0: a look at the byte before the
// first finds no carriage return.
inline constexpr std::size_t shared_bytes_lead = 32;
}  // namespace detail

struct SharedBytes {
  std::uint32_t users = 0;  // texts alive on its bytes
  bool orphaned = false;    // its file has let it go
  std::size_t capacity = 0;

  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1) + detail::shared_bytes_lead; }
};

namespace detail {

// Bytes that may be read past a buffer's capacity (never used): a quick
// copy takes whole steps of 16 bytes, some past the end of what it copies.
inline constexpr std::size_t shared_bytes_slack = 64;

// Texts take bytes of a buffer only while fewer orphans than this live, and
// only from buffers of at most largest_lending_capacity bytes: a program
// that keeps a line of each buffer keeps a copy instead, so that what the
// buffers let go costs at most that many of them.
inline constexpr std::size_t most_orphans = 4;
inline constexpr std::size_t largest_lending_capacity = std::size_t{1} << 20;

// A new buffer of capacity bytes (the lead before them, the slack after
// them); null when there is no memory.
[[nodiscard]] SharedBytes* new_shared_bytes(std::size_t capacity) noexcept;
// Its file lets it go: freed at once when no text is on it, else with the
// last one.
void let_go(SharedBytes* shared) noexcept;
// A text on it ends.
void text_off(SharedBytes* shared) noexcept;
// Whether a file's buffer may lend its bytes now.
[[nodiscard]] bool may_lend(const SharedBytes* shared) noexcept;

}  // namespace detail
}  // namespace textrt
