/*
 * Checks the reads, text and results of the directory readers.
 */
#include "dos/formats/bytes.h"

namespace dos {

bool read_exact(const ArchiveBytes& archive, std::uint64_t offset, std::size_t length, std::string& out) {
  // Subtracting cannot wrap as offset + length could: size 10, offset 8 allows length 2.
  if (offset > archive.size || length > archive.size - offset) return false;
  out.clear();
  if (!archive.read || !archive.read(offset, length, out)) return false;
  return out.size() == length;
}

bool plain_text(std::string_view text) {
  // Where char is signed, bytes from 0x80 are negative and fail the first test.
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

bool all_or_none(DirectoryReader read, const ArchiveBytes& archive, std::vector<Member>& members) {
  members.clear();
  if (read(archive, members)) return true;
  // The reader may have added members before it refused.
  members.clear();
  return false;
}

}  // namespace dos
