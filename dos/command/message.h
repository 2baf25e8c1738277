// What the interpreter says on standard error: one line, CR LF ended.
#pragma once

#include <string>
#include <string_view>

#include "textrt/system/write_all.h"

namespace dos {

// A message that cannot be written is lost: there is no one else to tell.
inline void message(std::string_view text) {
  static_cast<void>(textrt::system::write_all(2, std::string(text) + "\r\n"));
}

}  // namespace dos
