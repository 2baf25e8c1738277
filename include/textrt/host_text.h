// Texts and host text. A Text is code page 437: its bytes are what the
// screen draws, what DOS names and files hold. The host (file names, what
// a Linux program reads and writes, a string literal in a UTF-8 source
// file) speaks UTF-8. These calls convert between the two.
//
// A UTF-8 literal is no text of the characters it shows: "über-cool.txt"
// is the bytes C3 BC ..., drawn as ├╝ and named as such, so open_input of
// it does not reach the file über-cool.txt. code_page_from_host gives the
// text that does ("\x81ber-cool.txt").
#pragma once

#include "textrt/place.h"

#include <string>
#include <string_view>

#include "textrt/text.h"

namespace textrt {

// The code page 437 text of host text: each UTF-8 character the code page
// holds becomes its byte (0 to 127 are ASCII); a character it lacks and a
// byte that is no part of valid UTF-8 become '?'. Raises
// Code::illegal_function_call (5) for a result over 32767 bytes.
Text code_page_from_host(std::string_view host_text, Place where = Place::current());
// Whether every character of host text has a code page 437 form (valid
// UTF-8, no character the code page lacks): then code_page_from_host and
// host_from_code_page give it back byte for byte.
[[nodiscard]] bool code_page_holds(std::string_view host_text);
// The host text of a text: the UTF-8 of each byte's character, 0 to 127 as
// ASCII and 128 to 255 as the code page's letters and signs (0x81 is ü).
std::string host_from_code_page(const Text& text);

// A host name as the screen shows it, as code page 437 text: a character
// the code page lacks, a byte that is no UTF-8 and a control character (C0
// and C1 controls, the marks that turn text right to left) are each '?', so
// that a name can neither forge a line nor move a cell. The one way the
// library shows a host name. Raises Code::illegal_function_call (5) for a
// result over 32767 bytes.
Text host_name_for_screen(std::string_view host_name, Place where = Place::current());

}  // namespace textrt
