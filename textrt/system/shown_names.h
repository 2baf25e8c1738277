// How a host name is shown, wherever it is shown: on the screen, in a log,
// on standard error. One rule, so that no name can forge a line of a log or
// move a cell of the screen.
#pragma once

#include <string>
#include <string_view>

namespace textrt::system {

// A host name as it is shown: the host's own UTF-8, with '?' for each
// character that acts in text and for each byte that is no part of valid
// UTF-8 (a Latin-1 "caf\xe9.zip" shows as "caf?.zip").
[[nodiscard]] std::string host_name_as_shown(std::string_view host_name);

}  // namespace textrt::system
