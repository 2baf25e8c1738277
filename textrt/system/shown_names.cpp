#include "textrt/system/shown_names.h"

#include "textrt/system/utf8.h"

namespace textrt::system {
namespace {

// Whether a character would act rather than show: a control character (C0,
// DEL, C1), a mark that turns the direction of the text after it (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), or a line or
// paragraph separator (U+2028, U+2029).
bool acts_in_text(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;
  if (cp >= 0x202A && cp <= 0x202E) return true;
  if (cp >= 0x2066 && cp <= 0x2069) return true;
  return cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string host_name_as_shown(std::string_view host_name) {
  std::string shown;
  shown.reserve(host_name.size());
  std::size_t i = 0;
  while (i < host_name.size()) {
    const Utf8Character c = utf8_character_at(host_name, i);
    if (c.length == 0) {
      shown += '?';
      ++i;
      continue;
    }
    if (acts_in_text(c.code_point)) {
      shown += '?';
    } else {
      shown.append(host_name.substr(i, c.length));
    }
    i += c.length;
  }
  return shown;
}

}  // namespace textrt::system
