// One member of an archive, as the archivers' listings show it and as the
// directory readers give it.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

enum class MemberKind { file, directory, link, other };

struct Member {
  std::string name = {};    // the stored name as the listing shows it, path included
  std::string shown = {};   // the whole name column (for a link, " -> target" too)
  std::uint64_t size = 0;   // original (uncompressed) size
  MemberKind kind = MemberKind::file;
  std::string number = {};  // the archiver's own sequence number, where it has one
};

}  // namespace dos
