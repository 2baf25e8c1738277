// The common flow of the archiver adapters pkunzip, arj and lha: find the
// archive through DOS names, read its directory (or list it with the real
// archiver), pick the members asked for by their last path component,
// extract them (in this process where libarchive decodes them, else with
// the real archiver) into a private folder and move only plain files into
// the current directory under their DOS name.
#pragma once

#include <string>
#include <vector>

#include "dos/adapters/archiver.h"

namespace dos {

// Who runs the adapter: whether someone can be asked on the terminal, and
// the question whether an existing file may be replaced.
struct User {
  bool interactive = false;
  bool (*allows_overwrite)(const std::string& dos_name) = nullptr;
};

// Runs one adapter: args are the archive name and the members asked for
// (none: every member). The user is asked on the terminal when both
// standard input and output are one.
[[nodiscard]] AdapterStatus run_adapter(const Archiver& archiver, const std::vector<std::string>& args,
                                        Decoding decoding = Decoding::in_process_where_it_serves);

// The same for a given user (the tests' way in).
[[nodiscard]] AdapterStatus run_adapter(const Archiver& archiver, const std::vector<std::string>& args,
                                        Decoding decoding, const User& user);

}  // namespace dos
