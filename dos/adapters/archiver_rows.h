// The archiver adapters pkunzip, arj and lha as functions: each program's
// main calls its own, and the interpreter calls one in its own process when
// a line names our adapter, rather than start the same code again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/adapters/archiver.h"

namespace dos {

// Each takes the words after the program's name ("e ABC file_id.diz" for
// arj) and returns the exit status.
int pkunzip_main(const std::vector<std::string>& args);
int arj_main(const std::vector<std::string>& args);
int lha_main(const std::vector<std::string>& args);

using AdapterMain = int (*)(const std::vector<std::string>& args);

// The adapter of this program name with members decoded as asked: the mains
// above decode in this process where it serves; Decoding::archivers_only
// leaves every member to the real archiver. The exit status, that of a
// usage error for a name that is no adapter.
int run_adapter_named(std::string_view program, const std::vector<std::string>& args, Decoding decoding);

// The adapter installed under this program name ("pkunzip", "arj", "lha"),
// or nullptr.
AdapterMain adapter_main(std::string_view program);

}  // namespace dos
