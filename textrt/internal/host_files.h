// What the host files unit offers the other units of the library.
#pragma once

#include <cstdint>
#include <string_view>

#include "textrt/dosnames/beneath.h"

namespace textrt::detail {

// The current folder, open (O_PATH); fails as a name operation does when it
// cannot be found or opened.
[[nodiscard]] dosnames::Descriptor open_current_folder();

// The N of a host name that is base.~N~ (N written without leading zeros),
// else 0.
[[nodiscard]] std::uint64_t backup_number(std::string_view name, std::string_view base);

}  // namespace textrt::detail
