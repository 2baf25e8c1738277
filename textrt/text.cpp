#include "textrt/text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <utility>

#include "textrt/internal/failures.h"
#include "textrt/internal/shared_bytes.h"
#include "textrt/internal/text_lending.h"

namespace textrt {
namespace {

using detail::block_room;
using detail::class_count;
using detail::class_step;

std::size_t& space_used = detail::text_space_in_use;

void check_length(std::size_t length) {
  if (length > max_text_length) detail::fail(Code::illegal_function_call);
}

// Programs make and drop small texts by the million (a line read, its
// upper-cased copy): freed blocks of up to 512 bytes are kept on a free list
// by their size class, so that the next text of that class takes one at once.
constexpr std::size_t kept_per_class = 64;

struct FreeBlock {
  FreeBlock* next;
};
FreeBlock* free_blocks[class_count] = {};
std::size_t free_counts[class_count] = {};

bool has_class(std::size_t room) { return room <= class_step * class_count; }
std::size_t class_of(std::size_t room) { return room / class_step - 1; }

}  // namespace

std::size_t detail::text_space_in_use = 0;

std::size_t text_space_used() { return space_used; }

[[gnu::always_inline]] inline bool Text::take_kept_block(std::size_t room) noexcept {
  if (!has_class(room) || room > text_space_bytes - space_used || free_blocks[class_of(room)] == nullptr) return false;
  FreeBlock*& first = free_blocks[class_of(room)];
  set_far(reinterpret_cast<char*>(first), nullptr);
  first = first->next;
  --free_counts[class_of(room)];
  space_used += room;
  room_ = static_cast<std::uint32_t>(room);
  return true;
}

[[gnu::always_inline]] inline void Text::take_block(std::size_t size) {
  const std::size_t room = block_room(size);
  // Most texts take a block of their class that a text before them gave back.
  if (!take_kept_block(room)) take_new_block(room);
}

[[gnu::noinline]] void Text::take_new_block(std::size_t room) {
  if (room > text_space_bytes - space_used) detail::fail(Code::out_of_string_space);
  void* p = std::malloc(room);
  if (p == nullptr) detail::fail(Code::out_of_string_space);
  space_used += room;
  set_far(static_cast<char*>(p), nullptr);
  room_ = static_cast<std::uint32_t>(room);
}

inline void Text::make_room(std::size_t size) {
  if (size > inside_room) take_block(size);
  set_size(size);
}

// A text of lent bytes is charged the room a block of its size would take,
// so that the text space runs out where it always did.
inline void Text::give_lent() noexcept {
  space_used -= block_room(size_);
  detail::text_off(store_.far.lender);
}

void Text::give_block() noexcept {
  if (room_ >= capitals_room) return give_lent();
  space_used -= room_;
  if (has_class(room_) && free_counts[class_of(room_)] < kept_per_class) {
    auto* block = reinterpret_cast<FreeBlock*>(store_.far.block);
    block->next = free_blocks[class_of(room_)];
    free_blocks[class_of(room_)] = block;
    ++free_counts[class_of(room_)];
    return;
  }
  std::free(store_.far.block);
}

// Only a text too long, or one that needs a block, can fail: the call's
// place is noted for those alone.
// A text that takes a kept block cannot fail, and needs no place noted.
[[gnu::always_inline]] inline void Text::make_from(const char* bytes, std::size_t count, const Place& where) {
  if (count > inside_room && (count > max_text_length || !take_kept_block(block_room(count)))) {
    detail::CallPlace place(where);
    check_length(count);
    take_new_block(block_room(count));
  }
  set_size(count);
  if (count != 0) std::memcpy(mutable_data(), bytes, count);
}

Text Text::lent(SharedBytes& owner, const char* bytes, std::size_t size, const Place& where) {
  return TextLending::lend(owner, bytes, size, where);
}

void Text::make_writable() {
  if (room_ == lent_room) room_ = changed_lent_room;  // the bytes may no longer be as they were read
  if (room_ != capitals_room) return;
  // The copy takes the charge the lent bytes had: the same room.
  const char* capitals = store_.far.block;
  SharedBytes* lender = store_.far.lender;
  const std::size_t room = block_room(size_);
  space_used -= room;
  if (!take_kept_block(room)) {
    void* block = std::malloc(room);
    if (block == nullptr) {
      space_used += room;
      detail::fail(Code::out_of_string_space);
    }
    space_used += room;
    set_far(static_cast<char*>(block), nullptr);
    room_ = static_cast<std::uint32_t>(room);
  }
  set_size(size_);
  std::memcpy(store_.far.block, capitals, size_);
  detail::text_off(lender);
}

Text::Text(std::string_view bytes, Place where) { make_from(bytes.data(), bytes.size(), where); }

Text::Text(const char* bytes, Place where) { make_from(bytes, std::strlen(bytes), where); }

Text::Text(const char* bytes, std::size_t count, Place where) { make_from(bytes, count, where); }

Text::Text(const Text& other) {
  make_room(other.size_);
  if (size_ != 0) std::memcpy(mutable_data(), other.data(), size_);
}

Text& Text::operator=(const Text& other) {
  if (this != &other) *this = Text(other);
  return *this;
}

Text Text::of_size(std::size_t size, Place where) {
  Text text;
  if (size > inside_room && (size > max_text_length || !text.take_kept_block(block_room(size)))) {
    detail::CallPlace place(where);
    check_length(size);
    text.take_new_block(block_room(size));
  }
  text.set_size(size);
  return text;
}

void Text::append(std::string_view bytes, Place where) {
  detail::CallPlace place(where);
  check_length(size_ + bytes.size());
  const std::size_t old_size = size_;
  const std::size_t new_size = old_size + bytes.size();
  // Lent bytes have no room after them.
  const std::size_t room = room_ == 0 ? inside_room : room_ >= capitals_room ? old_size : room_;
  if (new_size > room) {
    // Into a larger block, copied before the old one goes: bytes may be
    // this text's own.
    Text grown;
    grown.make_room(new_size);
    std::memcpy(grown.mutable_data(), data(), old_size);
    std::memcpy(grown.mutable_data() + old_size, bytes.data(), bytes.size());
    *this = std::move(grown);
    return;
  }
  if (!bytes.empty()) std::memcpy(mutable_data() + old_size, bytes.data(), bytes.size());
  size_ = static_cast<std::uint32_t>(new_size);
}

Int16 text_length(const Text& s) { return static_cast<Int16>(s.size()); }

Text join_text(const Text& a, const Text& b, Place where) {
  detail::CallPlace place(where);
  check_length(a.size() + b.size());
  Text result = Text::of_size(a.size() + b.size());
  if (!a.empty()) std::memcpy(result.mutable_data(), a.data(), a.size());
  if (!b.empty()) std::memcpy(result.mutable_data() + a.size(), b.data(), b.size());
  return result;
}

Int16 compare_text(const Text& a, const Text& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a.byte(i) != b.byte(i)) return a.byte(i) < b.byte(i) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// Copies size bytes from from to to with a to z turned into A to Z, every
// other byte kept.
void copy_in_capitals(const unsigned char* from, unsigned char* to, std::size_t size) {
#ifdef __SSE2__
  if (size >= 16) {
    // a to z moved to the 26 lowest signed bytes, so that one signed
    // comparison picks them out.
    const __m128i move = _mm_set1_epi8(static_cast<char>(128 - 'a'));
    const __m128i above_z = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i case_bit = _mm_set1_epi8(32);
    auto sixteen = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(v, move), above_z);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_sub_epi8(v, _mm_and_si128(lower, case_bit)));
    };
    // The last sixteen bytes, some of them a second time, are loaded before
    // anything is stored: in place, a load that straddled the stores before
    // it would wait for them.
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16));
    for (std::size_t at = 0; at + 16 <= size; at += 16) sixteen(at);
    const __m128i last_lower = _mm_cmplt_epi8(_mm_add_epi8(last, move), above_z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), _mm_sub_epi8(last, _mm_and_si128(last_lower, case_bit)));
    return;
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = from[i];
    to[i] = static_cast<unsigned char>(static_cast<unsigned char>(c - 'a') < 26 ? c - 32 : c);
  }
}

}  // namespace

Text upper_case(const Text& s, Place where) {
  // Only making the text can fail, and it names the caller's place.
  Text result = Text::of_size(s.size(), where);
  copy_in_capitals(reinterpret_cast<const unsigned char*>(s.data()),
                   reinterpret_cast<unsigned char*>(result.mutable_data()), s.size());
  return result;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// A to Z for a to z in 32 bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i capitals(__m256i v) {
  const __m256i move = _mm256_set1_epi8(static_cast<char>(128 - 'a'));
  const __m256i above_z = _mm256_set1_epi8(static_cast<char>(-128 + 26));
  const __m256i case_bit = _mm256_set1_epi8(32);
  return _mm256_sub_epi8(v, _mm256_and_si256(_mm256_cmpgt_epi8(above_z, _mm256_add_epi8(v, move)), case_bit));
}

// Upper-cases whole in place, 32 bytes at a time, where the processor has
// AVX2; size is a multiple of 32.
[[gnu::target("avx2")]] void capitals_in_place_avx2(unsigned char* bytes, std::size_t size) {
  for (std::size_t at = 0; at < size; at += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + at), capitals(v));
  }
}

// Upper-cases size bytes (32 or more) in place and no byte beside them: the
// whole steps of 32, then the last 32 again (upper-casing twice changes
// nothing), loaded before any store so that the load waits for none.
[[gnu::target("avx2")]] void capitals_exactly_avx2(unsigned char* bytes, std::size_t size) {
  const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + size - 32));
  for (std::size_t at = 0; at + 32 <= size; at += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + at), capitals(v));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + size - 32), capitals(last));
}

const bool has_avx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

// A line as it was read, whose buffer made the capitals of its bytes, takes
// them from there; one whose buffer made none has its buffer's file make
// them from its next buffer on.
[[gnu::always_inline]] inline bool Text::took_capitals(Text& s) noexcept {
  SharedBytes& lender = *s.store_.far.lender;
  const auto offset = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(s.store_.far.block) - lender.bytes());
  if (offset >= lender.capitals_from && offset + s.size_ <= lender.capitals_to) {
    s.room_ = capitals_room;
    s.set_size(s.size_);
    s.set_far(reinterpret_cast<char*>(lender.capitals + offset), &lender);
    return true;
  }
  s.room_ = changed_lent_room;
  s.set_size(s.size_);
  lender.capitals_wanted = true;
  return false;
}

Text upper_case(Text&& s, Place) {
  // Capitals are their own capitals.
  if (s.room_ == Text::capitals_room) return std::move(s);
  if (s.room_ == Text::lent_room && Text::took_capitals(s)) return std::move(s);
  // The bytes past the text's size in its room are no part of it: changing
  // them too lets the whole room be done in steps of 16 or 32 bytes, with no
  // end piece (16 bytes inside the value, a block of a size class). Lent
  // bytes have bytes of others beside them, and are done exactly.
  auto* bytes = reinterpret_cast<unsigned char*>(s.mutable_data());
  std::size_t whole = s.room_ == 0 ? Text::inside_room + 1 : has_class(s.room_) ? s.room_ : 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (whole >= 32 && has_avx2) {
    capitals_in_place_avx2(bytes, whole);
    return std::move(s);
  }
  if (whole == 0 && s.size() >= 32 && has_avx2) {
    capitals_exactly_avx2(bytes, s.size());
    return std::move(s);
  }
#endif
  if (whole == 0) whole = s.size();
  copy_in_capitals(bytes, bytes, whole);
  return std::move(s);
}

Text trim_leading(const Text& s, Place where) {
  detail::CallPlace place(where);
  std::string_view v = s.view();
  const std::size_t first = v.find_first_not_of(' ');
  return first == std::string_view::npos ? Text() : Text(v.substr(first));
}

Text trim_trailing(const Text& s, Place where) {
  detail::CallPlace place(where);
  std::string_view v = s.view();
  const std::size_t last = v.find_last_not_of(' ');
  return last == std::string_view::npos ? Text() : Text(v.substr(0, last + 1));
}

Text left_part(const Text& s, Int16 n, Place where) {
  detail::CallPlace place(where);
  if (n < 0) detail::fail(Code::illegal_function_call);
  const std::size_t count = static_cast<std::size_t>(n);
  return count >= s.size() ? s : Text(s.view().substr(0, count));
}

Text right_part(const Text& s, Int16 n, Place where) {
  detail::CallPlace place(where);
  if (n < 0) detail::fail(Code::illegal_function_call);
  const std::size_t count = static_cast<std::size_t>(n);
  return count >= s.size() ? s : Text(s.view().substr(s.size() - count));
}

Int16 find_text(const Text& s, const Text& pattern) {
  if (s.empty()) return 0;
  if (pattern.empty()) return 1;
  const std::size_t at = s.view().find(pattern.view());
  return at == std::string_view::npos ? 0 : static_cast<Int16>(at + 1);
}

Text repeat_char(Int16 n, const Text& c, Place where) {
  detail::CallPlace place(where);
  if (c.empty()) detail::fail(Code::illegal_function_call);
  if (n < 0) detail::fail(Code::illegal_function_call);
  Text result = Text::of_size(static_cast<std::size_t>(n));
  std::memset(result.mutable_data(), c.data()[0], result.size());
  return result;
}

Text char_from_code(Int16 code, Place where) {
  detail::CallPlace place(where);
  if (code < 0 || code > 255) detail::fail(Code::illegal_function_call);
  const char byte = static_cast<char>(code);
  return Text(std::string_view(&byte, 1));
}

}  // namespace textrt
