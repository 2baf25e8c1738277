// An archive file's member directory, read in this process through one of
// the directory readers.
#pragma once

#include <string>
#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// Reads the members from the directory of the archive at path with read.
// False, and members untouched, when path is no regular file that opens
// (links are not followed), or when read refuses the archive.
[[nodiscard]] bool read_directory_of_file(const std::string& path, DirectoryReader read, std::vector<Member>& members);

}  // namespace dos
