// The question an adapter asks on the terminal before it replaces an
// existing file.
#pragma once

#include <string>

namespace dos {

// Asks on the terminal whether to replace an existing file, reads one key
// without echo and writes the answer, Y or N: only Y or y allows it.
[[nodiscard]] bool user_allows_overwrite(const std::string& dos_name);

}  // namespace dos
