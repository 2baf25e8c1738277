// What the host files unit offers the other units of the library.
#pragma once

#include "textrt/dosnames/beneath.h"

namespace textrt::detail {

// The current folder, open (O_PATH); fails as a name operation does when it
// cannot be found or opened.
[[nodiscard]] dosnames::Descriptor open_current_folder();

}  // namespace textrt::detail
