// The key decoder over arbitrary terminal bytes: never crashes, every event
// is a well-formed PC key, a sequence never stays pending past a timeout, and
// feeding byte by byte gives the same keys as feeding at once.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "textrt/terminal/keys.h"

using textrt::terminal::KeyDecoder;
using textrt::terminal::KeyEvent;

namespace {

std::vector<KeyEvent> decode(std::string_view bytes, bool one_by_one) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  if (one_by_one) {
    for (unsigned char byte : bytes) decoder.feed(byte, events);
  } else {
    decoder.feed(bytes, events);
  }
  decoder.timeout(events);
  if (decoder.pending()) std::abort();
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<KeyEvent> whole = decode(bytes, false);
  if (decode(bytes, true) != whole) std::abort();
  for (const KeyEvent& event : whole) {
    // A key is a character code with no scan code, or 0 and a scan code.
    if (event.key.code != 0 && event.key.scan != 0) std::abort();
  }
  return 0;
}
