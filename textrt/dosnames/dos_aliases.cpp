/*
 * Derives DOS names from host names and takes DOS-shaped names apart again. A host name whose
 * visible part fits 8.3 in code page 437 gets a plain name; an alias, made of a filtered prefix, a
 * two-digit hash tag and a short extension, can be built for names that do not fit. Both paths go
 * through code_page_text, but plain_name gives up when a character was lost while the alias just
 * leaves it out. The functions keep no state and never compare one host name with another, so
 * clashes are for the caller to settle, with the attempt number as the means to get a different
 * tag.
 */
#include "textrt/dosnames/dos_aliases.h"

#include <array>

#include "textrt/system/cp437.h"
#include "textrt/system/shown_names.h"
#include "textrt/system/utf8.h"

namespace textrt::dosnames {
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

// Must hold the same 36 characters that is_tag_digit accepts, or has_alias_shape would not
// recognise aliases built here.
constexpr char tag_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr std::uint32_t fnv_offset_basis = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

// Five characters, the tilde and two tag digits fill the eight that is_valid_8_3 allows before the
// dot.
constexpr std::size_t prefix_length = 5;
constexpr std::size_t extension_length = 3;

// The first `limit` name characters of a host text read as code page 437
// text in capitals; every other character is skipped.
std::string name_characters(std::string_view host_text, std::size_t limit) {
  std::string out;
  for (unsigned char c : code_page_text(host_text).bytes) {
    // The limit counts characters kept, not characters read: "my file" with a limit of 5 gives
    // "MYFIL".
    if (out.size() == limit) break;
    if (is_name_character(c)) out += static_cast<char>(capital_of(c));
  }
  return out;
}

bool is_tag_digit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// A byte from 0x80 up that is not a small letter of the table comes back unchanged: 0x82 becomes
// 0x90, 0x80 stays.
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

bool is_name_character(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// Lengths are counted in bytes, so the name must already be in the code page, not UTF-8. The split
// is at the first dot; a second one ends up in the extension and fails there, as it is no name
// character. "A." is refused too.
bool is_valid_8_3(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view part = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (part.empty() || part.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  for (unsigned char c : part)
    if (!is_name_character(c)) return false;
  for (unsigned char c : extension)
    if (!is_name_character(c)) return false;
  return true;
}

CodePageText code_page_text(std::string_view host_text) {
  CodePageText text;
  text.bytes.reserve(host_text.size());
  std::size_t i = 0;
  while (i < host_text.size()) {
    const unsigned char b = static_cast<unsigned char>(host_text[i]);
    if (b < 0x80) {  // ASCII, the common case
      text.bytes += static_cast<char>(b);
      ++i;
      continue;
    }
    const system::Utf8Character d = system::utf8_character_at(host_text, i);
    const int byte = d.length == 0 ? -1 : system::text_byte(d.code_point);
    if (byte < 0) {
      // The character is left out and only this flag tells of it; plain_name relies on it so as
      // not to pass off a shortened name as the whole.
      text.complete = false;
    } else {
      text.bytes += static_cast<char>(byte);
    }
    // A malformed sequence has length 0; stepping one byte keeps the loop moving and picks up
    // again at the next byte.
    i += d.length == 0 ? 1 : d.length;
  }
  return text;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const system::Utf8Character d = system::utf8_character_at(bytes, i);
    if (d.length == 0) return false;
    i += d.length;
  }
  return true;
}

std::string host_name_in_code_page(std::string_view host_name) {
  return system::code_page_of_utf8(system::host_name_as_shown(host_name));
}

std::string marked_code_page_text(std::string_view host_text) { return system::code_page_of_utf8(host_text); }

std::string host_text(std::string_view dos_text) { return system::utf8_of_code_page(dos_text); }

bool is_hidden_name(std::string_view host_name) {
  return !host_name.empty() && host_name.front() == '.' && host_name != "." && host_name != "..";
}

// Only one dot is taken off, so "..a" becomes ".a", which has no plain name.
std::string_view visible_part(std::string_view host_name) {
  return is_hidden_name(host_name) ? host_name.substr(1) : host_name;
}

// An empty result means there is no plain name. ".profile" and "profile" both give "PROFILE".
std::string plain_name(std::string_view host_name) {
  if (host_name.empty() || host_name == "." || host_name == "..") return {};
  const CodePageText text = code_page_text(visible_part(host_name));
  if (!text.complete) return {};
  std::string name = in_capitals(text.bytes);
  if (!is_valid_8_3(name)) return {};
  return name;
}

AliasParts alias_parts(std::string_view host_name) {
  const std::string_view visible = visible_part(host_name);
  const std::size_t dot = visible.rfind('.');
  const std::string_view stem = visible.substr(0, dot);
  // Splitting at the last dot makes "my file.tar.gz" give the prefix "MYFIL" and the extension
  // "GZ".
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : visible.substr(dot + 1);
  std::string prefix = name_characters(stem, prefix_length);
  // Never a name that a shell takes for an option ("ls *.DIZ").
  if (!prefix.empty() && prefix[0] == '-') prefix[0] = '_';
  // The "_" keeps at least one character before the tilde, which has_alias_shape requires.
  return AliasParts{.prefix = prefix.empty() ? std::string("_") : std::move(prefix),
                    .extension = name_characters(extension, extension_length)};
}

// FNV-1a over the bytes of the whole host name, leading dot and letter case included, so names
// with equal alias parts usually differ in their tag. Attempt 0 adds nothing; others mix in one
// more byte, so attempts 256 apart, such as 1 and 257, give the same hash.
std::uint32_t alias_hash(std::string_view host_name, unsigned attempt) {
  std::uint32_t h = fnv_offset_basis;
  for (unsigned char c : host_name) {
    h ^= c;
    h *= fnv_prime;
  }
  if (attempt != 0) {
    h ^= static_cast<unsigned char>(attempt);
    h *= fnv_prime;
  }
  return h;
}

// The low base-36 digit of the hash comes first: 1000 is 27 * 36 + 28, which gives "~SR". Only
// 1296 tags exist, so different hashes can share one.
std::string alias_of(const AliasParts& parts, std::uint32_t hash) {
  std::string alias = parts.prefix;
  alias += '~';
  alias += tag_digits[hash % 36];
  alias += tag_digits[(hash / 36) % 36];
  if (!parts.extension.empty()) {
    alias += '.';
    alias += parts.extension;
  }
  return alias;
}

std::string alias_of(std::string_view host_name, unsigned attempt) {
  return alias_of(alias_parts(host_name), alias_hash(host_name, attempt));
}

// Tests the shape alone: an ordinary file called "ABC~12" passes as well. Small letters in the tag
// do not.
bool has_alias_shape(std::string_view dos_name) {
  if (!is_valid_8_3(dos_name)) return false;
  const std::string_view part = dos_name.substr(0, dos_name.find('.'));
  if (part.size() < 4) return false;
  const std::size_t tilde = part.size() - 3;
  return part[tilde] == '~' && is_tag_digit(static_cast<unsigned char>(part[tilde + 1])) &&
         is_tag_digit(static_cast<unsigned char>(part[tilde + 2]));
}

// Expects a name that has_alias_shape accepted, since the subtraction needs at least three
// characters before the dot. "MYFIL~SR.GZ" gives "MYFIL" and "GZ"; the tag is dropped.
AliasParts parts_of_alias(std::string_view dos_name) {
  const std::size_t dot = dos_name.find('.');
  const std::string_view part = dos_name.substr(0, dot);
  return AliasParts{.prefix = std::string(part.substr(0, part.size() - 3)),
                    .extension = dot == std::string_view::npos ? std::string() : std::string(dos_name.substr(dot + 1))};
}

}  // namespace textrt::dosnames
