// The member directories of ZIP, LZH and ARJ archives, read from the
// archive's bytes in this process, so that no archiver needs to run just to
// list an archive. Each reader gives the members as the archiver's own
// listing parser in dos/listings.h gives them (names, sizes, kinds, ARJ
// sequence numbers), or refuses: whenever an archive holds anything the
// reader does not know for certain how the archiver would show, the answer
// is "refused" and the archiver's listing decides. The input is hostile:
// every read is bounds-checked, and every function here is pure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/listings.h"

namespace dos {

// An archive's bytes, read at any place: read(offset, length, out) puts the
// bytes from offset into out, at most length of them (fewer only at the end
// of the archive), and answers false when they cannot be read.
struct ArchiveBytes {
  std::uint64_t size = 0;
  std::function<bool(std::uint64_t offset, std::size_t length, std::string& out)> read;
};

// The bytes of data (which must outlive the result).
ArchiveBytes bytes_in_memory(std::string_view data);

// The readers: true with members filled, in archive order; false when the
// reader refuses the archive (damaged, or of a shape it leaves to the
// archiver).
//
// ZIP: the end of central directory record and the central directory; no
// zip64, no spanning, no bytes before the archive, no Unicode path fields.
bool read_zip_directory(const ArchiveBytes& archive, std::vector<Member>& members);
// LZH: member headers of levels 0, 1 and 2, methods -lh0- to -lh7- and -lhd-.
bool read_lzh_directory(const ArchiveBytes& archive, std::vector<Member>& members);
// ARJ: the main header, then the local headers; numbers as `arj v` gives
// them ("001" for the first member), which its -# switch takes.
bool read_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members);

}  // namespace dos
