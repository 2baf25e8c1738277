#include "textrt/internal/printer_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "textrt/terminal/console.h"
#include "textrt/system/write_all.h"
#include "textrt/internal/failures.h"

namespace textrt::detail {
namespace {

// The printer of the printer echo and what waits for it.
struct PrinterCopy {
  int fd = -1;  // -1 not opened yet, -2 none attached
  std::string out;
};
PrinterCopy printer;

}  // namespace

void echo_printer(std::string_view bytes) {
  if (console::requests().printer_echo.load(std::memory_order_relaxed)) printer.out.append(bytes);
}

// The printer is the file TEXTRT_PRINTER names, appended to; without the
// variable no printer is attached and the echo goes nowhere.
void flush_printer() {
  if (printer.out.empty()) return;
  const std::string bytes = std::move(printer.out);
  printer.out.clear();
  if (printer.fd == -1) {
    const char* name = std::getenv("TEXTRT_PRINTER");
    if (name == nullptr || *name == '\0') {
      printer.fd = -2;
    } else {
      const int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) fail(Code::device_fault);
      printer.fd = fd;
    }
  }
  if (printer.fd < 0) return;
  if (!system::write_all(printer.fd, bytes)) fail(Code::device_fault);
}

void close_printer() noexcept {
  if (printer.fd >= 0) ::close(printer.fd);
  printer = PrinterCopy{};
}

}  // namespace textrt::detail
