// The archiver adapters pkunzip, arj and lha as functions: each program's
// main calls its own, and the interpreter calls one in its own process when
// a line names our adapter, rather than start the same code again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Each takes the words after the program's name ("e ABC file_id.diz" for
// arj) and returns the exit status.
int pkunzip_main(const std::vector<std::string>& args);
int arj_main(const std::vector<std::string>& args);
int lha_main(const std::vector<std::string>& args);

using AdapterMain = int (*)(const std::vector<std::string>& args);

// The adapter of this program name run with every member left to the real
// archiver, never decoded in this process: the way the adapters took before
// they decoded members themselves, for comparing the two.
int adapter_with_archivers_only(std::string_view program, const std::vector<std::string>& args);

// The adapter installed under this program name ("pkunzip", "arj", "lha"),
// or nullptr.
AdapterMain adapter_main(std::string_view program);

}  // namespace dos
