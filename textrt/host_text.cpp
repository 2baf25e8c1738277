// Texts, which are code page 437, and host text, which is UTF-8.
#include "textrt/host_text.h"

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/internal/failures.h"

namespace textrt {

namespace dn = dosnames;

Text code_page_from_host(std::string_view host_text, Place where) {
  detail::CallPlace place(where);
  return Text(dn::marked_code_page_text(host_text));
}

bool code_page_holds(std::string_view host_text) { return dn::code_page_text(host_text).complete; }

std::string host_from_code_page(const Text& text) { return dn::host_text(text.view()); }

Text host_name_for_screen(std::string_view host_name, Place where) {
  detail::CallPlace place(where);
  return Text(dn::shown_host_name(host_name));
}

}  // namespace textrt
