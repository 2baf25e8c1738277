// What the text unit offers read_line: a text made on the bytes a buffer
// lends, inline where the line is taken, and the text space it is charged.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textrt/internal/shared_bytes.h"
#include "textrt/text.h"

namespace textrt {
namespace detail {

// Bytes of the text space in use (text_space_used()).
extern std::size_t text_space_in_use;

// Texts of up to 512 bytes take blocks of sizes in steps of 32, kept on
// free lists by size class.
inline constexpr std::size_t class_step = 32;
inline constexpr std::size_t class_count = 16;

// The bytes a block for a text of size bytes takes, and is charged: the size
// of its class up to the largest class, else the size itself. So a block's
// room alone tells whether it has a class, and which.
[[nodiscard]] inline std::size_t block_room(std::size_t size) {
  const std::size_t rounded = (size + class_step - 1) / class_step * class_step;
  return rounded <= class_step * class_count ? rounded : size;
}

}  // namespace detail

struct TextLending {
  // Text::lent.
  [[gnu::always_inline]] static inline Text lend(SharedBytes& owner, const char* bytes, std::size_t size,
                                                 const Place& where) {
#ifdef __SSE2__
    // A short line is copied inside whole, in one store: its lender's bytes
    // after it may be read.
    if (size <= Text::inside_room) {
      Text text;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text.store_.inside),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
      text.set_size(size);
      return text;
    }
#endif
    const std::size_t charge = detail::block_room(size);
    if (size <= Text::inside_room || size > max_text_length || charge > text_space_bytes - detail::text_space_in_use) {
      return Text(bytes, size, where);
    }
    detail::text_space_in_use += charge;
    ++owner.users;
    Text text;
    text.set_far(const_cast<char*>(bytes), &owner);
    text.room_ = Text::lent_room;
    text.set_size(size);
    return text;
  }
};

// A text made is often moved at once, and a move loads its size and room as
// one: stored apart, that load would wait for both stores to finish.
inline void Text::set_size(std::size_t size) noexcept {
  static_assert(offsetof(Text, room_) == offsetof(Text, size_) + sizeof(std::uint32_t));
  const std::uint64_t both = static_cast<std::uint32_t>(size) | std::uint64_t{room_} << 32;
  std::memcpy(reinterpret_cast<char*>(this) + offsetof(Text, size_), &both, sizeof both);
}

inline void Text::set_far(char* block, SharedBytes* lender) noexcept {
#ifdef __SSE2__
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&store_),
                   _mm_set_epi64x(reinterpret_cast<long long>(lender), reinterpret_cast<long long>(block)));
#else
  const Store::Far far{block, lender};
  std::memcpy(&store_, &far, sizeof far);
#endif
}

}  // namespace textrt
