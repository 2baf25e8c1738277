/*
 * Goes up from a place to its folder and down again, then copies `held`.
 */
#include "textrt/probe/dosnames_probe.h"

namespace textrt::probe {

dosnames::HostPlace beside(const dosnames::HostPlace& place, std::string_view host_name) {
  dosnames::HostPlace other = place.folder().below(host_name);
  other.held = place.held;
  return other;
}

}  // namespace textrt::probe
