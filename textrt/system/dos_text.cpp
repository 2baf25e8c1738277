#include "textrt/system/dos_text.h"

#include <array>
#include <cstring>
#include <utility>

namespace textrt::system {
namespace {

// The eight letter pairs of code page 437: small, capital.
constexpr std::array<std::pair<unsigned char, unsigned char>, 8> letter_pairs = {{
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
}};

// What a typed name holds besides name characters, read by its parser.
constexpr char parsed_in_typed_names[] = "\\/*?. \x7f";

bool is_one_of(unsigned char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

bool all_name_characters(std::string_view part) {
  for (unsigned char c : part)
    if (!is_name_character(c)) return false;
  return true;
}

}  // namespace

bool is_refused_in_typed_names(unsigned char c) { return c < 32 || is_one_of(c, "\"+,:;<=>[]|"); }

bool is_name_character(unsigned char c) {
  return !is_refused_in_typed_names(c) && !is_one_of(c, parsed_in_typed_names);
}

bool is_valid_8_3(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view part = name.substr(0, dot);
  if (part.empty() || part.size() > 8 || !all_name_characters(part)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 && all_name_characters(extension);
}

unsigned char capital_of(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c < 0x80) return c;
  for (const auto& [small, capital] : letter_pairs)
    if (c == small) return capital;
  return c;
}

unsigned char small_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  if (c < 0x80) return c;
  for (const auto& [small, capital] : letter_pairs)
    if (c == capital) return small;
  return c;
}

std::string in_capitals(std::string_view dos_text) {
  std::string out(dos_text);
  for (char& c : out) c = static_cast<char>(capital_of(static_cast<unsigned char>(c)));
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace textrt::system
