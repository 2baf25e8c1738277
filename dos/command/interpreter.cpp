/*
 * Runs a line in a fixed order: parse, redirect, dispatch on the lower-cased first word, restore
 * the streams. An exit line only yields a status here; stopping is left to the caller, which can
 * put the same line to is_exit and exit_status. Each of these parses the line afresh and shares no
 * state.
 */
#include "dos/command/interpreter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dos/command/dir_listing.h"
#include "dos/command/message.h"
#include "dos/command/programs.h"
#include "dos/command/redirection.h"
#include "textrt/system/dos_text.h"

namespace dos {

using textrt::system::lower_ascii;

bool is_exit(std::string_view line) {
  const CommandLine parsed = parse_command_line(line);
  return !parsed.words.empty() && lower_ascii(parsed.words[0]) == "exit";
}

namespace {

// The status of "exit" with the words after it: a number of digits, 255 at
// most; 0 alone or with anything else, which it ignores, as it always did.
int exit_status_of(const std::vector<std::string>& words) {
  if (words.size() < 2 || words[1].empty() || words[1].find_first_not_of("0123456789") != std::string::npos) return 0;
  // Leading zeros go but the last digit stays: "007" becomes "7" and "000" becomes "0".
  const std::string digits = words[1].substr(std::min(words[1].find_first_not_of('0'), words[1].size() - 1));
  // The length is tested first because std::stoi throws on a number too large for int.
  return digits.size() > 3 ? 255 : std::min(std::stoi(digits), 255);
}

}  // namespace

int exit_status(std::string_view line) { return exit_status_of(parse_command_line(line).words); }

int run_line(std::string_view line, Start start) {
  const CommandLine parsed = parse_command_line(line);
  if (!parsed.error.empty()) {
    message(parsed.error);
    return 1;
  }
  SavedStreams saved;
  if (!apply_redirections(parsed.redirections, &saved)) {
    saved.restore();
    return 1;
  }
  int status = 0;
  // A line of redirections alone, such as "> FILE", still has them applied and returns 0.
  if (!parsed.words.empty()) {
    const std::string first = lower_ascii(parsed.words[0]);
    if (first == "exit") {
      status = exit_status_of(parsed.words);
    } else if (first == "dir") {
      const DirOutcome outcome = run_dir({parsed.words.begin() + 1, parsed.words.end()}, 1);
      // This happens while the redirections are still in force, before the restore below.
      if (outcome.cut_short) take_back_output(parsed.redirections, saved);
      status = outcome.status;
    } else {
      status = start_program(parsed.words, start);
    }
  }
  saved.restore();
  return status;
}

}  // namespace dos
