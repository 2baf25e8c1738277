// ASCII letters alone, for names whose case the system compares: program
// names on PATH, stored names of archives, the interpreter's words. Bytes
// 128-255 stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace textrt::system {

// The text with A-Z made a-z.
[[nodiscard]] inline std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace textrt::system
