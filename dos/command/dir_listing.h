// The interpreter's built-in dir: the listing of a folder's entries under
// their DOS names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// One line of the dir listing: the name part padded to 8, a space, the
// extension padded to 3, then the size (or <DIR>), the date and the time:
// "FOO      ZIP     1234 12-22-26   6:37p".
[[nodiscard]] std::string dir_entry_line(std::string_view dos_name, bool directory, std::uint64_t size, std::time_t modified);

// What dir did: its exit status, and whether its listing could not be
// written whole.
struct DirOutcome {
  int status = 0;
  bool cut_short = false;
};

// Writes the listing for the pattern (default "*.*") to fd, CR LF line ends;
// the line of an entry seen under an alias ends with its host name. "/?"
// writes the usage instead. The status is 0, or 1 with a message when
// nothing matches, the pattern is bad or the listing cannot be written
// whole.
DirOutcome run_dir(const std::vector<std::string>& arguments, int fd);

}  // namespace dos
