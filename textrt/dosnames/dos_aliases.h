// How a host name is seen from the DOS side, name by name: host names are
// UTF-8 and read as code page 437 text; a host name that is a valid 8.3 name
// once in capitals is plain and seen as itself; every other one has a hashed
// alias that anyone can work out from the host name alone. Which alias a
// name of a folder takes when its first one is taken is the folder view's
// business (folder_view.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textrt::dosnames {

// ---- characters ----

// The capital of a DOS name byte: a-z, and the eight letter pairs that code
// page 437 holds in both cases (ç/Ç 87/80, ü/Ü 81/9A, é/É 82/90, ä/Ä 84/8E,
// å/Å 86/8F, æ/Æ 91/92, ö/Ö 94/99, ñ/Ñ A4/A5). Every other byte is its own.
[[nodiscard]] unsigned char capital_of(unsigned char c);
// The small letter of a capital that has one, else the byte itself.
[[nodiscard]] unsigned char small_of(unsigned char c);
[[nodiscard]] std::string in_capitals(std::string_view dos_text);

// Whether a byte may stand in a DOS name part or extension: letters, digits,
// bytes 128 to 255 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
[[nodiscard]] bool is_name_character(unsigned char c);
// Whether a name is a valid 8.3 name of name characters: a name part of 1 to
// 8 and, optionally, a dot and an extension of 1 to 3.
[[nodiscard]] bool is_valid_8_3(std::string_view name);

// ---- host names as code page 437 text ----

// A host name read as code page 437 text: each UTF-8 character that code
// page 437 holds becomes its byte. A byte that is no part of valid UTF-8, and
// a character that the code page lacks, has no DOS form: it is left out, and
// complete is false.
struct CodePageText {
  std::string bytes;
  bool complete = true;
};
[[nodiscard]] CodePageText code_page_text(std::string_view host_text);

// Whether bytes are valid UTF-8 as the standard has it: no stray or missing
// continuation byte, no overlong form, no surrogate (ED A0 80 to ED BF BF),
// nothing past U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// A host name as the screen shows it, as code page 437 text: as
// system::host_name_as_shown has it (a control character, a mark that turns
// the text's direction and a byte that is no UTF-8 are each '?'), with '?'
// for each character the code page lacks.
[[nodiscard]] std::string host_name_in_code_page(std::string_view host_name);
// Host text as code page 437 text, as code_page_text reads it, with '?' in
// place of every character and byte that has no form there; control
// characters stay as they are.
[[nodiscard]] std::string marked_code_page_text(std::string_view host_text);

// The host form of DOS text: the UTF-8 of its characters ("CAF\x90.DIZ"
// gives "CAFÉ.DIZ"), so that the host never holds raw code page 437 bytes
// from us.
[[nodiscard]] std::string host_text(std::string_view dos_text);

// ---- plain names and aliases ----

// A host name starting with '.' is hidden; "." and ".." are no names.
[[nodiscard]] bool is_hidden_name(std::string_view host_name);
// The host name without the leading dot of a hidden name: the part a DOS
// name is made from.
[[nodiscard]] std::string_view visible_part(std::string_view host_name);

// The plain name of a host name: its visible part as code page 437 text in
// capitals, when that is complete and a valid 8.3 name ("readme.txt" is
// README.TXT, ".quendar.txt" QUENDAR.TXT, "café.zip" CAF\x90.ZIP). Empty when
// the host name is not plain.
[[nodiscard]] std::string plain_name(std::string_view host_name);

// The fixed parts of a host name's alias. The visible part is split at its
// last dot into stem and extension (no dot: all stem); the prefix is the
// first 5 name characters of the stem as code page 437 text in capitals,
// every other character skipped, or "_" when none is left, and a prefix
// that begins with '-' begins with '_' instead, so that no alias is taken
// for an option; the extension the first 3 of the extension, made the same
// way.
struct AliasParts {
  std::string prefix;
  std::string extension;
  bool operator==(const AliasParts&) const = default;
};
[[nodiscard]] AliasParts alias_parts(std::string_view host_name);

// Each host name has a row of aliases, tried in order until one is free in
// its folder: attempt 0 hashes the host name's bytes, attempt k (1 to
// last_alias_attempt) the bytes followed by the one byte k.
inline constexpr unsigned last_alias_attempt = 255;
// FNV-1a of 32 bits (offset basis 2166136261, prime 16777619) over the host
// name's bytes, then the byte attempt when attempt is not 0.
[[nodiscard]] std::uint32_t alias_hash(std::string_view host_name, unsigned attempt);
// prefix "~" tag, then "." extension when there is one; the tag is two
// characters of 0-9A-Z: the hash mod 36, then (hash div 36) mod 36.
// "my-cool-game-v1.2.zip" is MY-CO~ and a tag, then .ZIP.
[[nodiscard]] std::string alias_of(const AliasParts& parts, std::uint32_t hash);
[[nodiscard]] std::string alias_of(std::string_view host_name, unsigned attempt);

// Whether a DOS name has the shape of an alias: a name part of 1 to 5
// characters, '~' and two of 0-9A-Z, then the extension. Only a name of
// that shape can be an alias; every other name is found by its spelling.
[[nodiscard]] bool has_alias_shape(std::string_view dos_name);
// The parts of a name of alias shape.
[[nodiscard]] AliasParts parts_of_alias(std::string_view dos_name);

}  // namespace textrt::dosnames
