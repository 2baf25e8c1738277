// The member headers of an LZH archive, read from the archive's bytes in
// this process, so that lhasa need not run just to list it. The reader gives
// the members as parse_lha_listing gives them for `lha v`, or refuses
// whenever the archive holds anything of which it is not certain how lhasa
// would show it: then the archiver's listing decides. The input is hostile:
// every read is bounds-checked.
#pragma once

#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// Member headers of levels 0, 1 and 2, methods -lh0- to -lh7- and -lhd-.
// True with members filled in archive order; false, and no members, when it
// refuses the archive.
[[nodiscard]] bool read_lzh_directory(const ArchiveBytes& archive, std::vector<Member>& members);

}  // namespace dos
