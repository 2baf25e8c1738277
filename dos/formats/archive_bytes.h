// An archive's bytes as the directory readers see them: read at any place,
// from a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/formats/member.h"

namespace dos {

// read(offset, length, out) puts the bytes from offset into out, at most
// length of them (fewer only at the end of the archive), and answers false
// when they cannot be read.
struct ArchiveBytes {
  std::uint64_t size = 0;
  std::function<bool(std::uint64_t offset, std::size_t length, std::string& out)> read;
};

// A reader of an archive's member directory: true with members filled, in
// archive order; false, and no members, when it refuses the archive.
using DirectoryReader = bool (*)(const ArchiveBytes& archive, std::vector<Member>& members);

}  // namespace dos
