// Name expansion over arbitrary bytes: never crashes, and what it accepts is
// a well-formed full name that expands to itself again.
#include <cstdlib>
#include <string_view>

#include "textrt/dosnames/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const bool ready = [] {
    textrt::dosnames::init_drives();
    return true;
  }();
  (void)ready;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  textrt::dosnames::FullName full;
  if (textrt::dosnames::expand_name(name, full) != textrt::Code::none) return 0;
  const std::string text = full.text();
  if (text.size() > 129) std::abort();
  textrt::dosnames::FullName again;
  if (textrt::dosnames::expand_name(text, again) != textrt::Code::none || again.text() != text) std::abort();
  return 0;
}
