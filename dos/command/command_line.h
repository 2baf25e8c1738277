// A line of the interpreter split into words and redirections.
#pragma once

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

}  // namespace dos
