/*
 * Decides whether a descriptor carries UTF-8 or code page 437 bytes, and converts DOS text and
 * host names to suit that choice.
 */
#include "textrt/system/stream_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "textrt/system/shown_names.h"
#include "textrt/system/utf8.h"

namespace textrt::system {

std::string dos_redirection_mark(int fd) {
  struct stat status{};
  if (fstat(fd, &status) != 0) return {};
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

StreamText stream_text_of(int fd) {
  // Asked first, so a terminal gets UTF-8 whatever the two environment variables say.
  if (isatty(fd) == 1) return StreamText::terminal;
  const char* setting = std::getenv(streams_setting);
  if (setting != nullptr && std::string_view(setting) == "dos") return StreamText::dos;
  const char* mark = std::getenv(dos_redirection_variable);
  // An empty mark must not count: dos_redirection_mark gives an empty string when fstat fails, and
  // the two would match.
  if (mark != nullptr && *mark != '\0' && dos_redirection_mark(fd) == mark) return StreamText::dos;
  return StreamText::host;
}

std::string dos_text_for(StreamText stream, std::string_view dos_text) {
  return stream == StreamText::dos ? std::string(dos_text) : utf8_of_code_page(dos_text);
}

std::string host_name_for(StreamText stream, std::string_view host_name) {
  std::string shown = host_name_as_shown(host_name);
  return stream == StreamText::dos ? code_page_of_utf8(shown) : shown;
}

}  // namespace textrt::system
