// The runs of the host archiver: its listing, which reads an archive whose
// directory no reader of ours takes, and its extractions, a batch of members
// whose last components all differ per run, each into a fresh folder of the
// work folder, through the archiver's guard. An extraction can also start
// early, while the current folder is searched for files of the members'
// names, when no one can be asked anything.
#pragma once

#include <memory>
#include <vector>

#include "dos/adapters/adapter_run.h"
#include "dos/running/process.h"
#include "dos/adapters/member_requests.h"

namespace dos {

// Reads the members with the archiver's own listing; false when it cannot.
[[nodiscard]] bool list_archive(AdapterRun& run);

// Extracts a batch in one run of the archiver, then puts it into place.
[[nodiscard]] AdapterStatus extract_batch(AdapterRun& run, const std::vector<Pending>& batch);

// One run of the archiver that extracts a batch of members into a fresh
// folder of its own.
struct Extraction {
  std::string folder;  // empty when none could be made
  std::vector<std::string> command;
  RunOptions options;
  RunResult result;
};

// The archiver run a request usually needs, started at once where no one
// can be asked anything: in a folder of thousands of files the search for
// files of the members' names costs about as much as the archiver's run. It
// is used only where it is the run the usual order would make.
class EarlyExtraction {
 public:
  // Starts the run for the members that pass the checks that need no look
  // at the folder, when they make one batch.
  void start(AdapterRun& run, const std::vector<Selection>& chosen);
  // Waits for the run to end.
  void finish();
  // Whether the run stands for the run of pending: the same members (the
  // same command), or more of them with a clean result in plain files.
  [[nodiscard]] bool serves(const AdapterRun& run, const std::vector<Pending>& pending) const;
  // What the run gives for a batch of pending, when it serves.
  [[nodiscard]] AdapterStatus finish_batch(AdapterRun& run, const std::vector<Pending>& batch) const;

 private:
  std::vector<Pending> batch_;
  Extraction extraction_;
  std::unique_ptr<RunningProgram> program_;
};

// The members that prepare_member passes unless the current folder holds
// files of their names: of each DOS name the first member that passes the
// checks that need no look at the folder.
[[nodiscard]] std::vector<Pending> likely_pending(const AdapterRun& run, const std::vector<Selection>& chosen);

}  // namespace dos
