// Texts and host text. A Text is code page 437: its bytes are what the
// screen draws, what DOS names and files hold. The host (file names, what
// a Linux program reads and writes, a string literal in a UTF-8 source
// file) speaks UTF-8. These calls convert between the two, show host names
// and print host text.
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

// A host name as it is shown, wherever it is shown: on the screen, in a
// log, on standard error. The host's own UTF-8, but each control character
// (C0, DEL and the C1 controls U+0080 to U+009F), each mark that turns the
// direction of the text (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069), each line or paragraph separator (U+2028, U+2029) and each
// byte that is no part of valid UTF-8 is '?', so that a name can neither
// forge a line of a log nor move a cell of the screen: "evil\rArchive:
// X.zip" shows as "evil?Archive:  X.zip", a Latin-1 "caf\xe9.zip" as
// "caf?.zip". The one way the library shows a host name; print_host_text
// shows the result on the screen and writes it into a log.
[[nodiscard]] std::string shown_host_name(std::string_view host_name);
// The shown host name of the file or folder a DOS name names (host_name_of
// in host_names.h, then shown_host_name): "Super Tool 48 v1.2.zip" for
// SUPER~QH.ZIP. Raises as host_name_of does: Code::file_not_found (53)
// when there is none, Code::bad_file_name (64) for a wildcard or a name of
// no file or folder, Code::path_not_found (76) when the folder above is
// missing.
std::string shown_host_name_of(const Text& name, Place where = Place::current());
// A host name as the screen shows it, as code page 437 text: shown_host_name,
// then each character the code page lacks as '?'. Raises
// Code::illegal_function_call (5) for a result over 32767 bytes.
Text host_name_for_screen(std::string_view host_name, Place where = Place::current());

// Prints host text (UTF-8) by the print rule, as print_text and print_line
// print a text (screen.h). On the screen it is code page 437 text: each
// character the code page lacks and each byte that is no UTF-8 is drawn as
// '?'. On redirected standard output that is a Linux file or pipe, a log,
// it is written as its own UTF-8, each character one column, so that a log
// holds host names as the host has them (日本語-133.zip); on the DOS byte
// stream (TEXTRT_STREAMS=dos) as on the screen. Control codes act as in a
// text: a host name in it goes through shown_host_name first.
void print_host_text(std::string_view host_text, Place where = Place::current());
void print_host_line(std::string_view host_text, Place where = Place::current());

}  // namespace textrt
