// An archive's bytes held in memory, as the directory readers and the
// decoders read them from a file; for the unit tests and the fuzzers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/formats/archive_bytes.h"

// The bytes of data (which must outlive the result).
inline dos::ArchiveBytes bytes_in_memory(std::string_view data) {
  return dos::ArchiveBytes{
      .size = data.size(),
      .read =
          [data](std::uint64_t offset, std::size_t length, std::string& out) {
            if (offset > data.size()) return false;
            out.assign(data.substr(static_cast<std::size_t>(offset), length));
            return true;
          },
  };
}
