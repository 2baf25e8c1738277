// tarven: what standard error says. Lines noted during the run are written
// when it has ended, so that none lands in the middle of the screen; then
// what the run came to: why archives were not described, the entries
// passed over, the archives that failed, a failure report, and the summary.
// Every name in them is a host name, quoted where a shell needs it.
#pragma once

#include <optional>
#include <string>

#include "area.h"
#include "extract.h"
#include "summary.h"

// Notes a line (without its line end) for standard error.
void note_on_standard_error(std::string line);

// How the run ended.
struct RunEnd {
  int status = 0;
  bool refused = false;     // --no-wait gave up for another run in the folder
  bool unanswered = false;  // standard input ended before the question was answered
  const Outcome& outcome;
  PassedOver passed_over;
  std::optional<RunSummary> summary;  // a run past its question
};

// Writes the lines noted, then what the run came to.
void say_how_the_run_went(const RunEnd& end);
