// The one lookup of a DOS name in a folder on disk: which host name of the
// open folder the name reaches. The host name in capitals wins over every
// other spelling and is looked for first; then the folder's names kept in
// memory answer (folder_watch.h), where the folder can be kept; else the
// folder is read, or in a large folder each host name the DOS name can be
// spelled as is looked up. Every lookup of the DOS side goes through it:
// the library, the interpreter, the adapters and the tests.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "textrt/codes.h"

namespace textrt::dosnames {

// The status of the host name found, when the lookup took it on the way
// (its own, a link not followed).
struct FoundStatus {
  bool taken = false;
  struct stat status {};
};

// The host name seen as dos_name (in capitals, as expansion gives it) in
// the open folder (an O_PATH descriptor will do), or empty when there is
// none. Code::none, or the code of a folder that cannot be read. found,
// when given, gets the host name's status where the lookup took it.
[[nodiscard]] Code find_host_name(int folder_fd, std::string_view dos_name, std::string& host_name,
                                  FoundStatus* found = nullptr);

}  // namespace textrt::dosnames
