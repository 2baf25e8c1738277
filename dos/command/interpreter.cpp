#include "dos/command/interpreter.h"

#include "dos/command/dir_listing.h"
#include "dos/command/message.h"
#include "dos/command/programs.h"
#include "dos/command/redirection.h"
#include "textrt/system/ascii.h"

namespace dos {

using textrt::system::lower_ascii;

bool is_exit(std::string_view line) {
  const CommandLine parsed = parse_command_line(line);
  return !parsed.words.empty() && lower_ascii(parsed.words[0]) == "exit";
}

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
  if (!parsed.words.empty()) {
    const std::string first = lower_ascii(parsed.words[0]);
    if (first == "exit") {
      status = 0;
    } else if (first == "dir") {
      const DirOutcome outcome = run_dir({parsed.words.begin() + 1, parsed.words.end()}, 1);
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
