// A file's buffer whose bytes texts may take without a copy (read_line's
// lines): the buffer stays while a text on it lives. Its file lets it go
// when it needs the room again for new bytes or is closed; a buffer let go
// with texts on it (an orphan) is freed with the last of them, and until
// then its bytes stay as they were.
//
// A buffer may also hold the capitals of its bytes (a to z as A to Z), made
// as the lines are looked for: once a program has upper-cased a line it
// took from a buffer, its file's next buffers make them, and upper_case of
// a line that is still as it was read takes its capitals from there, with
// no pass over its bytes. Capitals once made never change for the rest of
// the fill (texts of them copy them before they write), so that a file
// written with them may write them from there (see open_files.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "textrt/text.h"

namespace textrt {

namespace detail {
// Bytes before a buffer's first byte, all 0: a look at the byte before the
// first finds no carriage return.
inline constexpr std::size_t shared_bytes_lead = 32;
// Bytes that may be read past a buffer's capacity (never used): a quick
// copy takes whole steps, some past the end of what it copies (see
// Text::readable).
inline constexpr std::size_t shared_bytes_slack = 320;
}  // namespace detail

struct SharedBytes {
  std::uint32_t users = 0;       // texts alive on its bytes, and runs of them waiting to be written
  bool orphaned = false;         // its file has let it go
  bool capitals_wanted = false;  // a text it lent was upper-cased: its file's next buffers make capitals
  std::size_t capacity = 0;
  // The capitals of bytes()[capitals_from, capitals_to), at the same places
  // (null when the buffer makes none). Below capitals_to no capital changes
  // until the buffer is filled again.
  unsigned char* capitals = nullptr;
  std::size_t capitals_from = 0;
  std::size_t capitals_to = 0;

  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1) + detail::shared_bytes_lead; }
  // Whether the n bytes at from are capitals of this fill that stay as they
  // are: all in the run of capitals made last.
  bool settled(const unsigned char* from, std::size_t n) const {
    const auto at = reinterpret_cast<std::uintptr_t>(from);
    const auto first = reinterpret_cast<std::uintptr_t>(capitals);
    return at >= first + capitals_from && at + n <= first + capitals_to;
  }
};

namespace detail {

// Texts take bytes of a buffer only while fewer orphans than this live, and
// only from buffers of at most largest_lending_capacity bytes: a program
// that keeps a line of each buffer keeps a copy instead, so that what the
// buffers let go costs at most that many of them.
inline constexpr std::size_t most_orphans = 4;
inline constexpr std::size_t largest_lending_capacity = std::size_t{1} << 20;

// The orphans alive: buffers let go by their files with texts still on them.
extern std::size_t orphans_alive;

// Whether a file's buffer may lend its bytes now.
[[nodiscard]] inline bool may_lend(const SharedBytes* shared) noexcept {
  return orphans_alive < most_orphans && shared->capacity <= largest_lending_capacity;
}

enum class Capitals { none, made };

// A new buffer of capacity bytes (the lead before them, the slack after
// them), with room for their capitals when asked; null when there is no
// memory.
[[nodiscard]] SharedBytes* new_shared_bytes(std::size_t capacity, Capitals capitals = Capitals::none) noexcept;
// Its file lets it go: freed at once when no text is on it, else with the
// last one. The buffer freed last is kept for the next new one of its kind,
// so that a file read while its lines wait to be written elsewhere takes
// no new memory for each buffer.
void let_go(SharedBytes* shared) noexcept;
// A text on it ends.
inline void text_off(SharedBytes* shared) noexcept {
  if (--shared->users == 0 && shared->orphaned) let_go(shared);
}

}  // namespace detail
}  // namespace textrt
