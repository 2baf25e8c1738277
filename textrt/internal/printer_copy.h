// The printer copy: what the print operations and input_line write, echoed
// to the printer while the printer echo (Ctrl+PrtSc) is on.
#pragma once

#include <string_view>

namespace textrt::detail {

// Bytes for the printer, when the printer echo is on; they wait until the
// next flush.
void echo_printer(std::string_view bytes);
// Writes what waits. Fails with code 25 "Device fault" when the printer
// cannot be opened or takes no more.
void flush_printer();
// The printer closed, what waits dropped; the next flush opens it again.
void close_printer() noexcept;

}  // namespace textrt::detail
