#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "area.h"
#include "named_line.h"
#include "run_journal.h"

// What the turns of a run came to.
struct Outcome {
  std::vector<std::string> failed;   // the host names of the archives that could not be read or give their description
  std::vector<NamedLine> reasons;    // why, where tarven itself found it
  std::size_t archives = 0;
  std::size_t described = 0;
  std::size_t kept = 0;
  std::size_t backed_up = 0;
  std::size_t without = 0;           // gave no description (now, or unchanged since)
  Keeps keeps;                       // the archives that gave none, for the next run
};

// Takes the turn of each archive (turn.h), in order. Whatever goes wrong
// inside one archive's turn costs that archive alone: it is counted, named,
// and the run goes on with the next. Only what makes going on unsafe (the
// folder gone or read-only, the disk full) ends the run with the failure
// report, the turn undone first. What the turns came to is counted into
// outcome as they go, so that a run that ends early has it too.
void extract_descriptions(const std::vector<Archive>& archives, const Area& area, RunJournal& journal,
                          Outcome& outcome);
