// Test hooks of the kept folders: turning them off and on, and how many are
// kept. Declared here and defined by the folder watch (folder_watch.cpp, its
// part for tests), the one unit besides the probe and the tests that
// includes this header, since only that unit holds the kept folders.
#pragma once

#include <cstddef>

namespace textrt::probe {

// Whether folders are kept at all. They are, unless turned off: lookups are
// then made as on a file system without the notice.
void keep_folders(bool on);
// How many folders are kept now.
[[nodiscard]] std::size_t kept_folder_count();

}  // namespace textrt::probe
