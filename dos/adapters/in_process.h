// Extraction in the adapter's own process: the ZIP and LZH members that
// libarchive decodes and the ARJ members our own decoder takes
// (dos/formats/member_data.h) are written into the work
// folder here and put into place as an archiver's files are, with the same
// checks, messages and statuses. It is all or nothing: when any member is
// refused (a method decoded elsewhere, an error, data that is not what the
// archive says, no room), nothing is placed and the real archiver extracts
// them all, as it would have without this.
#pragma once

#include <optional>
#include <vector>

#include "dos/adapters/adapter_run.h"

namespace dos {

// Whether every member of these is one this process would decode.
[[nodiscard]] bool decodes_all_in_process(const AdapterRun& run, const std::vector<Pending>& members);

// Extracts the pending members here and puts them into place, in their
// order; nothing when any is refused, and the archiver has them all then.
[[nodiscard]] std::optional<AdapterStatus> extract_in_process(AdapterRun& run, const std::vector<Pending>& pending);

}  // namespace dos
