// Numbers to texts and back.
#include "textrt/numbers.h"

#include <cstdint>
#include <limits>
#include <string>

#include "textrt/internal/failures.h"

namespace textrt {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int digit_value(char c, int base) {
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

Text number_text(std::int32_t number) {
  const std::int64_t value = number;
  std::string s = value < 0 ? "-" : " ";
  s += std::to_string(value < 0 ? -value : value);
  return Text(s);
}

std::int32_t text_number(const Text& text, Place where) {
  detail::CallPlace place(where);
  const std::string_view bytes = text.view();
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < bytes.size() && blank(bytes[i])) ++i;
  };
  skip_blanks();
  bool negative = false;
  int base = 10;
  if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) {
    negative = bytes[i] == '-';
    ++i;
    skip_blanks();
  } else if (i < bytes.size() && bytes[i] == '&') {
    ++i;
    base = 8;
    if (i < bytes.size() && (bytes[i] == 'H' || bytes[i] == 'h')) {
      base = 16;
      ++i;
    } else if (i < bytes.size() && (bytes[i] == 'O' || bytes[i] == 'o')) {
      ++i;
    }
  }
  // The magnitude, kept within what the result can hold.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  bool overflow = false;
  for (; i < bytes.size(); ++i) {
    if (blank(bytes[i])) continue;
    const int d = digit_value(bytes[i], base);
    if (d < 0) break;
    magnitude = magnitude * base + d;
    if (magnitude > limit) overflow = true;
    if (overflow) magnitude = limit;
  }
  if (overflow) detail::fail(Code::overflow);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace textrt
