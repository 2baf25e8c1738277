// The interpreter's redirections: < reads a file, > and >> write one, as
// the library writes (never into a hidden file, through a link, into a file
// of several links or a device, nor outside the drive).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/command/command_line.h"

namespace dos {

// Standard input and output as they were before a line's redirections, and
// the file the output goes to as it was when opened.
struct SavedStreams {
  int input = -1;
  int output = -1;
  struct stat output_file{};
  bool output_noted = false;
  // The mark of the DOS byte stream before the line's output redirection
  // set its own (textrt/system/stream_text.h), when there was one.
  std::optional<std::string> mark_before = {};
  bool marked = false;
  // Puts back what was there before, and closes what was kept.
  void restore();
};

// Opens each redirection and puts it in place of standard input or output,
// keeping what was there in saved; false with a message when one cannot be
// opened. Standard output sent to a file by > or >> is the DOS byte stream
// for what the line runs, here and in the programs it starts: the file's
// mark is set in the environment until restore.
[[nodiscard]] bool apply_redirections(const std::vector<Redirection>& redirections, SavedStreams* saved);

// Takes back what a line wrote into its output file when that could not be
// written whole: a file the line made or replaced (>) is removed, and a
// file it appended to (>>) gets back the length it had.
void take_back_output(const std::vector<Redirection>& redirections, const SavedStreams& saved);

}  // namespace dos
