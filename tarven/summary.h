// tarven: the summary of a run, one line on standard error at its end.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "extract.h"

// What the line says besides the counts and the status.
struct RunSummary {
  std::string folder;        // the host path of the folder the run worked in
  std::time_t started = 0;   // when the question was answered
};

// "tarven: summary date=2027-01-04T03:17:00+00:00 archives=12 described=3
// kept=8 backed_up=1 without_description=0 failed=1 passed_over=0 status=1
// folder=/srv/files/games": NAME=VALUE words that a shell splits as they
// are (the folder, the one word that may hold spaces, quoted as ls
// --quoting-style=shell quotes it, and last, so that awk's fields $3 to
// $11 are always the same), without its line end.
// passed_over counts the entries named like archives that no turn took;
// status is the run's exit status.
[[nodiscard]] std::string summary_line(const RunSummary& run, const Outcome& outcome, std::size_t passed_over,
                                       int status);
