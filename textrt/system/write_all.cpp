/*
 * Shrinks its view of the bytes by what each write() took, until nothing is left.
 */
#include "textrt/system/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace textrt::system {

bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero count ends the loop too, since retrying it could spin forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace textrt::system
