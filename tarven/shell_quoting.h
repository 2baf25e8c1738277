// Names on standard error as a shell would take them back, the way
// ls --quoting-style=shell shows them.
#pragma once

#include <string>
#include <string_view>

// A name as it stands alone when it holds nothing a shell reads apart
// (GAME.ZIP, café.zip); else in single quotes ('Cut Upload 1.zip', a quote
// inside as '\''), or in double quotes when a single quote is the only
// reason and nothing in it means anything there ("it's.zip").
[[nodiscard]] std::string quoted_for_shell(std::string_view name);

// A host name as textrt's shown_host_name shows it, quoted as above.
[[nodiscard]] std::string quoted_host_name(std::string_view host_name);
