// Test hooks of the DOS names: places that only a test makes. Built as the
// library textrt_dosnames_probe over textrt_dosnames alone, which only the
// tests link.
#pragma once

#include <string_view>

#include "textrt/dosnames/beneath.h"

namespace textrt::probe {

// The place of another host name in the folder that holds a place, with the
// same folder held, as a lookup in that folder would give it.
[[nodiscard]] dosnames::HostPlace beside(const dosnames::HostPlace& place, std::string_view host_name);

}  // namespace textrt::probe
