#include "textrt/screen.h"

#include <unistd.h>

#include "textrt/failures.h"
#include "textrt/host/tones.h"

namespace textrt {
namespace {
bool stdin_console = false;
bool stdout_console = false;

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}
}  // namespace

void clear_screen(Place) {}
void set_color(std::optional<Int16>, std::optional<Int16>, Place) {}
void locate(std::optional<Int16>, std::optional<Int16>, Place) {}
void print_text(const Text& text, Place) { detail::standard_output(text.view()); }
void print_line(const Text& text, Place) {
  detail::standard_output(text.view());
  detail::standard_output("\r\n");
}
void print_number(Int16 number, Place) {
  std::string s = number < 0 ? "-" : " ";
  s += std::to_string(number < 0 ? -static_cast<int>(number) : number);
  s += ' ';
  detail::standard_output(s);
}
Text poll_key(Place) { return Text(); }
Text input_line(const Text&, Place) { return Text(); }

void beep(Place where) {
  detail::CallPlace place(where);
  host::tones_wait_idle();
  detail::standard_output("\a");
}

void sound(Int16 frequency, float duration, Place where) {
  detail::CallPlace place(where);
  host::sound_request(frequency, duration);
}

namespace detail {
void screen_start() {
  stdin_console = ::isatty(0) == 1;
  stdout_console = ::isatty(1) == 1;
}
void screen_finish() {}
bool stdin_is_console() { return stdin_console; }
bool stdout_is_console() { return stdout_console; }
void standard_output(std::string_view bytes) { write_all(1, bytes); }
void discard_typed_keys() {}
void wait_for_any_key() {
  char c;
  (void)::read(0, &c, 1);
}
}  // namespace detail
}  // namespace textrt
