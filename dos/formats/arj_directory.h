// The headers of an ARJ archive, read from the archive's bytes in this
// process, so that arj need not run just to list it. The reader gives the
// members as parse_arj_listing gives them for `arj v`, or refuses whenever
// the archive holds anything of which it is not certain how arj would show
// it: then the archiver's listing decides. The input is hostile: every read
// is bounds-checked.
#pragma once

#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// The main header, then the local headers; each member's number is the one
// `arj v` gives it ("001" for the first), which its -# switch takes. True
// with members filled in archive order; false, and no members, when it
// refuses the archive.
[[nodiscard]] bool read_arj_directory(const ArchiveBytes& archive, std::vector<Member>& members);

}  // namespace dos
