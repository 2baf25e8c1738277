// Texts, which are code page 437, and host text, which is UTF-8.
#include "textrt/host_text.h"

#include "textrt/host_names.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/system/cp437.h"
#include "textrt/system/shown_names.h"
#include "textrt/system/utf8.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/screen.h"

namespace textrt {

namespace dn = dosnames;

namespace {

// Host text by the print rule on a stream of UTF-8: each character one
// column, a byte that is no UTF-8 as '?', control codes as the character
// rule has them.
void print_on_utf8_stream(std::string_view host_text) {
  // The width is needed before the first character goes out, so a first pass counts it: a two-byte
  // character adds one column, and so does a stray byte.
  std::size_t columns = 0;
  for (std::size_t i = 0; i < host_text.size(); ++columns) {
    const system::Utf8Character c = system::utf8_character_at(host_text, i);
    // Length 0 marks a byte that is no UTF-8; stepping over it by one keeps the loop moving, in
    // step with the second pass.
    i += c.length == 0 ? 1 : c.length;
  }
  detail::start_printed_item(columns);
  for (std::size_t i = 0; i < host_text.size();) {
    const system::Utf8Character c = system::utf8_character_at(host_text, i);
    // Both cases take up exactly one byte of input, hence the fixed step of 1.
    if (c.length == 0 || c.code_point < 0x80) {
      detail::write_char(c.length == 0 ? '?' : static_cast<unsigned char>(c.code_point));
      i += 1;
      continue;
    }
    // A negative result means the code page lacks the character: its own UTF-8 bytes are still
    // passed on, with '?' as the byte beside them.
    const int code_page = system::text_byte(c.code_point);
    detail::stream_glyph(host_text.substr(i, c.length), code_page < 0 ? '?' : static_cast<unsigned char>(code_page));
    i += c.length;
  }
}

void print_host_rule(std::string_view host_text) {
  // Converting first would lose characters outside the code page, so a UTF-8 stream gets the host
  // text itself. Otherwise the converted text has one byte per column, and its size is the width.
  if (detail::stream_takes_utf8()) return print_on_utf8_stream(host_text);
  const std::string text = system::code_page_of_utf8(host_text);
  detail::start_printed_item(text.size());
  for (char c : text) detail::write_char(static_cast<unsigned char>(c));
}

}  // namespace

Text code_page_from_host(std::string_view host_text, Place where) {
  detail::CallPlace place(where);
  return Text(dn::marked_code_page_text(host_text));
}

// Converts the whole text just to read the flag; the converted bytes are dropped.
bool code_page_holds(std::string_view host_text) { return dn::code_page_text(host_text).complete; }

std::string host_from_code_page(const Text& text) { return dn::host_text(text.view()); }

std::string shown_host_name(std::string_view host_name) { return system::host_name_as_shown(host_name); }

std::string shown_host_name_of(const Text& name, Place where) {
  return system::host_name_as_shown(host_name_of(name, where).name);
}

Text host_name_for_screen(std::string_view host_name, Place where) {
  detail::CallPlace place(where);
  return Text(dn::host_name_in_code_page(host_name));
}

void print_host_text(std::string_view host_text, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  print_host_rule(host_text);
  detail::end_operation();
}

// The line end comes before end_operation, so text and line end form one screen operation, unlike
// print_host_text followed by a separate line end.
void print_host_line(std::string_view host_text, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  print_host_rule(host_text);
  detail::rule_line_end();
  detail::end_operation();
}

}  // namespace textrt
