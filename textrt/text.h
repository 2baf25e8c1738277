// Texts: byte strings of 0 to 32767 bytes, the one string type of textrt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace textrt {

using Int16 = std::int16_t;
using Place = std::source_location;

// The longest text there is.
inline constexpr std::size_t max_text_length = 32767;

// The room all live texts may take together. Small texts live inside the
// Text itself and take none of it; larger ones take their allocation. An
// operation that needs a new text past this room fails with code 14.
inline constexpr std::size_t text_space_bytes = 16 * 1024 * 1024;

// Bytes of text storage in use right now (for tests and the curious).
std::size_t text_space_used();

// A text value. Any byte may occur, 0 included. Building one longer than
// 32767 bytes fails with code 5.
class Text {
 public:
  Text() = default;
  Text(const char* bytes, Place where = Place::current());
  Text(std::string_view bytes, Place where = Place::current());
  Text(const char* bytes, std::size_t count, Place where = Place::current());

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const char* data() const { return bytes_.data(); }
  unsigned char byte(std::size_t index) const { return static_cast<unsigned char>(bytes_[index]); }
  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
  std::string str() const { return std::string(view()); }

  // Byte-for-byte equality, for tests and library code; programs use compare_text.
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }

  // Library use: append bytes in place, failing with 5 past 32767 bytes,
  // and change bytes in place.
  void append(std::string_view bytes, Place where = Place::current());
  char* mutable_data() { return bytes_.data(); }

 private:
  // Allocator that charges every allocation to the shared text space.
  template <class T>
  struct SpaceAllocator {
    using value_type = T;
    SpaceAllocator() = default;
    template <class U>
    SpaceAllocator(const SpaceAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(space_take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { space_give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const SpaceAllocator<U>&) const { return true; }
  };
  static void* space_take(std::size_t bytes);
  static void space_give(void* p, std::size_t bytes) noexcept;

  std::basic_string<char, std::char_traits<char>, SpaceAllocator<char>> bytes_;
};

Int16 text_length(const Text& s);
Text join_text(const Text& a, const Text& b, Place where = Place::current());
// -1 when a is the lesser, 0 when equal, 1 when a is the greater.
Int16 compare_text(const Text& a, const Text& b);
Text upper_case(const Text& s, Place where = Place::current());
Text trim_leading(const Text& s, Place where = Place::current());
Text trim_trailing(const Text& s, Place where = Place::current());
Text left_part(const Text& s, Int16 n, Place where = Place::current());
Text right_part(const Text& s, Int16 n, Place where = Place::current());
Int16 find_text(const Text& s, const Text& pattern);
Text repeat_char(Int16 n, const Text& c, Place where = Place::current());
Text char_from_code(Int16 code, Place where = Place::current());

}  // namespace textrt
