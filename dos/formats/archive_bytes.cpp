/*
 * Wraps bytes in memory as a read callback that copies out slices.
 */
#include "dos/formats/archive_bytes.h"

namespace dos {

ArchiveBytes bytes_in_memory(std::string_view data) {
  return ArchiveBytes{
      .size = data.size(),
      .read =
          [data](std::uint64_t offset, std::size_t length, std::string& out) {
            // substr throws past the end; an offset equal to the size gives no bytes.
            if (offset > data.size()) return false;
            out.assign(data.substr(static_cast<std::size_t>(offset), length));
            return true;
          },
  };
}

}  // namespace dos
