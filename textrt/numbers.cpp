// Numbers to texts and back.
#include "textrt/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

constexpr int most_places = 9;

bool digit(char c) { return c >= '0' && c <= '9'; }

void check_places(Int16 places) {
  if (places < 0 || places > most_places) detail::fail(Code::illegal_function_call);
}

// Whole digits with a comma between each three, from the right.
std::string grouped(const std::string& whole, Grouping grouping) {
  if (grouping == Grouping::none || whole.size() <= 3) return whole;
  std::string out;
  const std::size_t first = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
  out.append(whole, 0, first);
  for (std::size_t i = first; i < whole.size(); i += 3) {
    out += ',';
    out.append(whole, i, 3);
  }
  return out;
}

// The text of a number given by its digits, places of them after the point:
// the sign only for a number that is not zero.
Text decimal_digits_text(bool negative, std::string digits, Int16 places, Grouping grouping) {
  const auto point = static_cast<std::size_t>(places);
  if (digits.size() < point + 1) digits.insert(0, point + 1 - digits.size(), '0');
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string text = negative && !zero ? "-" : "";
  text += grouped(digits.substr(0, digits.size() - point), grouping);
  if (point > 0) text += "." + digits.substr(digits.size() - point);
  return Text(text);
}

// Adds one to a string of digits.
void increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(0, 1, '1');
}

// What text_decimal and text_scaled read: the sign, the digits before the
// point and after it (commas between digits dropped), and the exponent's
// text ("E-3"), empty when there is none or it is not read.
struct DecimalParts {
  bool negative = false;
  std::string whole;
  std::string fraction;
  std::string exponent;
};

DecimalParts decimal_parts(std::string_view t, bool with_exponent) {
  DecimalParts parts;
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) parts.negative = t[i++] == '-';
  for (; i < t.size(); ++i) {
    if (digit(t[i])) {
      parts.whole += t[i];
    } else if (t[i] != ',' || parts.whole.empty() || i + 1 >= t.size() || !digit(t[i + 1])) {
      break;
    }
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && digit(t[i]); ++i) parts.fraction += t[i];
  }
  const bool any_digit = !parts.whole.empty() || !parts.fraction.empty();
  if (with_exponent && any_digit && i < t.size() && std::string_view("EeDd").find(t[i]) != std::string_view::npos) {
    std::size_t j = i + 1;
    std::string exponent = "E";
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) exponent += t[j++];
    const std::size_t digits_start = j;
    while (j < t.size() && digit(t[j])) exponent += t[j++];
    if (j > digits_start) parts.exponent = exponent;
  }
  return parts;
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

Text decimal_text(double number, Int16 places, Grouping grouping, Place where) {
  detail::CallPlace place(where);
  check_places(places);
  if (!std::isfinite(number)) detail::fail(Code::illegal_function_call);
  if (std::fabs(number) >= 1e18) detail::fail(Code::overflow);
  // The digits of the number as it is held, far past the last place, so
  // that the digit after it is the held number's own, then rounded there
  // half away from zero.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.*f", places + 60, std::fabs(number));
  const std::string held = buffer;
  const std::size_t point = held.find('.');
  std::string digits = held.substr(0, point) + held.substr(point + 1, static_cast<std::size_t>(places));
  if (held[point + 1 + static_cast<std::size_t>(places)] >= '5') increment(digits);
  return decimal_digits_text(std::signbit(number), digits, places, grouping);
}

double text_decimal(const Text& text, Place where) {
  detail::CallPlace place(where);
  const DecimalParts parts = decimal_parts(text.view(), true);
  if (parts.whole.empty() && parts.fraction.empty()) return 0.0;
  const std::string clean = (parts.negative ? "-" : "") + (parts.whole.empty() ? "0" : parts.whole) + "." +
                            parts.fraction + parts.exponent;
  errno = 0;
  const double value = std::strtod(clean.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) detail::fail(Code::overflow);
  return value;
}

Text scaled_text(std::int64_t units, Int16 places, Grouping grouping, Place where) {
  detail::CallPlace place(where);
  check_places(places);
  const std::uint64_t magnitude =
      units < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  return decimal_digits_text(units < 0, std::to_string(magnitude), places, grouping);
}

std::int64_t text_scaled(const Text& text, Int16 places, Place where) {
  detail::CallPlace place(where);
  check_places(places);
  const DecimalParts parts = decimal_parts(text.view(), false);
  std::string fraction = parts.fraction;
  fraction.resize(static_cast<std::size_t>(places) + 1, '0');
  std::string digits = parts.whole + fraction.substr(0, static_cast<std::size_t>(places));
  if (fraction.back() >= '5') increment(digits);
  // The magnitude may reach 2^63 for the lowest number; one past is too far.
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude) || magnitude > limit) {
      detail::fail(Code::overflow);
    }
  }
  if (magnitude == limit && !parts.negative) detail::fail(Code::overflow);
  return parts.negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace textrt
