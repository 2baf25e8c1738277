// The member directory of a ZIP archive, read from the archive's bytes in
// this process, so that unzip need not run just to list it. The reader gives
// the members as parse_zipinfo gives them for `unzip -Z -s`, or refuses
// whenever the archive holds anything of which it is not certain how zipinfo
// would show it: then the archiver's listing decides. The input is hostile:
// every read is bounds-checked.
#pragma once

#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"

namespace dos {

// The end of central directory record and the central directory; no zip64,
// no spanning, no bytes before the archive, no Unicode path fields. True
// with members filled in archive order; false, and no members, when it
// refuses the archive.
[[nodiscard]] bool read_zip_directory(const ArchiveBytes& archive, std::vector<Member>& members);

}  // namespace dos
