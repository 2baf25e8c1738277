#include "textrt/text.h"

#include <cstdlib>
#include <new>

#include "textrt/internal/failures.h"

namespace textrt {
namespace {

std::size_t space_used = 0;

void check_length(std::size_t length) {
  if (length > max_text_length) detail::fail(Code::illegal_function_call);
}

// Programs make and drop small texts by the million (a line read, its
// upper-cased copy): freed blocks of up to 512 bytes are kept on a free list
// by their size class, so that the next text of that class takes one at once.
constexpr std::size_t class_step = 32;
constexpr std::size_t class_count = 16;
constexpr std::size_t kept_per_class = 64;

struct FreeBlock {
  FreeBlock* next;
};
FreeBlock* free_blocks[class_count] = {};
std::size_t free_counts[class_count] = {};

std::size_t size_class(std::size_t bytes) { return (bytes + class_step - 1) / class_step - 1; }

}  // namespace

std::size_t text_space_used() { return space_used; }

void* Text::space_take(std::size_t bytes) {
  const std::size_t cls = size_class(bytes);
  const std::size_t charged = cls < class_count ? (cls + 1) * class_step : bytes;
  if (charged > text_space_bytes - space_used) detail::fail(Code::out_of_string_space);
  void* p = nullptr;
  if (cls < class_count && free_blocks[cls] != nullptr) {
    p = free_blocks[cls];
    free_blocks[cls] = free_blocks[cls]->next;
    --free_counts[cls];
  } else {
    p = std::malloc(charged);
    if (p == nullptr) detail::fail(Code::out_of_string_space);
  }
  space_used += charged;
  return p;
}

void Text::space_give(void* p, std::size_t bytes) noexcept {
  const std::size_t cls = size_class(bytes);
  const std::size_t charged = cls < class_count ? (cls + 1) * class_step : bytes;
  space_used -= charged;
  if (cls < class_count && free_counts[cls] < kept_per_class) {
    auto* block = static_cast<FreeBlock*>(p);
    block->next = free_blocks[cls];
    free_blocks[cls] = block;
    ++free_counts[cls];
    return;
  }
  std::free(p);
}

Text::Text(const char* bytes, Place where) : Text(std::string_view(bytes), where) {}

Text::Text(const char* bytes, std::size_t count, Place where) : Text(std::string_view(bytes, count), where) {}

namespace {
std::string_view checked(std::string_view bytes, const Place& where) {
  detail::CallPlace place(where);
  check_length(bytes.size());
  return bytes;
}
}  // namespace

Text::Text(std::string_view bytes, Place where) : bytes_(checked(bytes, where)) {}

void Text::append(std::string_view bytes, Place where) {
  detail::CallPlace place(where);
  check_length(bytes_.size() + bytes.size());
  bytes_.append(bytes.data(), bytes.size());
}

Int16 text_length(const Text& s) { return static_cast<Int16>(s.size()); }

Text join_text(const Text& a, const Text& b, Place where) {
  detail::CallPlace place(where);
  check_length(a.size() + b.size());
  Text result = a;
  result.append(b.view());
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

Text upper_case(const Text& s, Place where) {
  detail::CallPlace place(where);
  Text result = s;
  // Branch-free so that the compiler can work on many bytes at once.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(result.mutable_data());
  const std::size_t size = result.size();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    bytes[i] = static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
  }
  return result;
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
  return Text(std::string(static_cast<std::size_t>(n), c.data()[0]));
}

Text char_from_code(Int16 code, Place where) {
  detail::CallPlace place(where);
  if (code < 0 || code > 255) detail::fail(Code::illegal_function_call);
  const char byte = static_cast<char>(code);
  return Text(std::string_view(&byte, 1));
}

}  // namespace textrt
