// An archive file's bytes as the formats read them, and its member
// directory, read in this process through one of the directory readers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// Hands the bytes of the archive at path to use and gives what use gives.
// False without calling use when path is no regular file that opens (links
// are not followed).
[[nodiscard]] bool with_archive_bytes(const std::string& path, const std::function<bool(const ArchiveBytes&)>& use);

// Reads the members from the directory of the archive at path with read.
// False, and members untouched, when path is no regular file that opens
// (links are not followed), or when read refuses the archive.
[[nodiscard]] bool read_directory_of_file(const std::string& path, DirectoryReader read, std::vector<Member>& members);

}  // namespace dos
