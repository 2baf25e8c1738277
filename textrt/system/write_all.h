// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

namespace textrt::system {

// Writes every byte, going on after interrupted and partial writes. False
// when a write fails or writes nothing (errno tells why). Safe in a signal
// handler: it calls write() alone.
[[nodiscard]] bool write_all(int fd, std::string_view bytes) noexcept;

}  // namespace textrt::system
