// DOS text, the rules every side of the system reads names by: which bytes
// a DOS name may hold, what a valid 8.3 name is, and the case of letters
// (ASCII alone, or the letters of code page 437 as well).
#pragma once

#include <string>
#include <string_view>

namespace textrt::system {

// ---- name characters ----

// Whether a byte may stand in a DOS name part or extension: letters, digits,
// bytes 128 to 255 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
[[nodiscard]] bool is_name_character(unsigned char c);
// Whether a name as typed may never hold the byte: a control character
// (below 32) or one of " + , : ; < = > [ ] |. The bytes a typed name may hold
// besides name characters are read by the name's parser: the separators
// \ and /, the wildcards * and ?, the dot, spaces that fill a part, and DEL.
[[nodiscard]] bool is_refused_in_typed_names(unsigned char c);

// ---- 8.3 ----

// Whether a name is a valid 8.3 name of name characters: a name part of 1 to
// 8 and, optionally, a dot and an extension of 1 to 3. "NAME." is not one: a
// dot comes only before an extension, and NAME typed as "NAME." is NAME.
[[nodiscard]] bool is_valid_8_3(std::string_view name);

// ---- case ----

// The capital of a DOS name byte: a-z, and the eight letter pairs that code
// page 437 holds in both cases (ç/Ç 87/80, ü/Ü 81/9A, é/É 82/90, ä/Ä 84/8E,
// å/Å 86/8F, æ/Æ 91/92, ö/Ö 94/99, ñ/Ñ A4/A5). Every other byte is its own.
[[nodiscard]] unsigned char capital_of(unsigned char c);
// The small letter of a capital that has one, else the byte itself.
[[nodiscard]] unsigned char small_of(unsigned char c);
// The text with capital_of applied to each byte.
[[nodiscard]] std::string in_capitals(std::string_view dos_text);

// The text with a-z made A-Z, every other byte as it is: stored names of
// archives, which DOS compares so.
[[nodiscard]] std::string upper_ascii(std::string_view text);
// The text with A-Z made a-z, every other byte as it is: program names on
// PATH, the interpreter's words.
[[nodiscard]] std::string lower_ascii(std::string_view text);

}  // namespace textrt::system
