// The command interpreter: splitting a line into words and redirections,
// the built-in dir and exit, and finding and starting other programs. No
// shell ever sees a line: programs get an argument vector.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct Redirection {
  enum Kind { input, output, append } kind = output;
  std::string name;  // a DOS name
};

struct CommandLine {
  std::vector<std::string> words;  // split at runs of blanks
  std::vector<Redirection> redirections;
  std::string error;  // non-empty when the line cannot be understood
};

// Splits a line: blanks (spaces, tabs) separate words; '<', '>' and '>>'
// take the following name (blanks before it allowed) wherever they stand.
// Every other character, "$&()`'|;" included, is a plain part of a word.
[[nodiscard]] CommandLine parse_command_line(std::string_view line);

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

// Writes the listing for the pattern (default "*.*") to fd, CR LF line ends.
// The status is 0, or 1 with a message when nothing matches, the pattern is
// bad or the listing cannot be written whole.
DirOutcome run_dir(const std::vector<std::string>& arguments, int fd);

// Finds a program for a command word, without regard to case: first in
// folder (the interpreter's own), then in the folders of PATH. A word with a
// drive or a backslash is a DOS path. Empty when not found.
[[nodiscard]] std::string find_program(std::string_view word, const std::string& folder);

// How a line starts a program that is not built in.
enum class Start {
  child,     // a child, waited for: the interactive prompt goes on after it
  in_place,  // in place of the interpreter (exec); our own adapters run in this process
};

// Runs one line and returns its exit status.
int run_line(std::string_view line, Start start);

// Whether the line's first word is "exit" (in any case).
[[nodiscard]] bool is_exit(std::string_view line);

}  // namespace dos
