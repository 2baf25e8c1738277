// The programs a line starts: found without regard to case in the
// interpreter's own folder, then on PATH, and started with an argument
// vector, as a child, in the interpreter's place, or (our own adapters) in
// its own process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Finds a program for a command word, without regard to case: first in
// folder (the interpreter's own), then in the folders of PATH. A word with a
// drive or a backslash is a DOS path. Empty when not found.
[[nodiscard]] std::string find_program(std::string_view word, const std::string& folder);

// How a line starts a program that is not built in.
enum class Start {
  child,     // a child, waited for: the interactive prompt goes on after it
  in_place,  // in place of the interpreter (exec); our own adapters run in this process
};

// Starts the program of words[0] with the other words as its arguments, and
// gives its exit status (1 with a message when it cannot be found or
// started).
int start_program(const std::vector<std::string>& words, Start start);

}  // namespace dos
