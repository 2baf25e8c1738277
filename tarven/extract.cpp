// tarven: the turns of a run, one per archive.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "extract.h"

#include "turn.h"

using namespace textrt;

namespace {

// A turn that a failure ended: the archive's alone, unless the folder can
// no longer be worked in (check_current_folder then ends the run) or the
// disk is full.
TurnOutcome failed_turn(const Archive& archive, const Failure& failure, ArchiveLines& lines) {
  if (failure.code == number(Code::disk_full)) throw failure;
  statement_check();
  check_current_folder();
  return not_described(
      lines, NamedLine().name(archive.file.host_name).words(" (" + std::string(failure_message(failure.code)) + ")"));
}

void count(const Archive& archive, const TurnOutcome& turn, Outcome& outcome) {
  ++outcome.archives;
  if (turn.failed) outcome.failed.push_back(archive.file.host_name);
  if (!turn.reason.empty()) outcome.reasons.push_back(turn.reason);
  if (turn.described) ++outcome.described;
  if (turn.kept) ++outcome.kept;
  if (turn.unchanged || turn.without) {
    ++outcome.without;
    outcome.keeps.emplace(archive.file.host_name, unchanged_of(archive.file));
  }
  outcome.backed_up += turn.backups;
}

}  // namespace

void extract_descriptions(const std::vector<Archive>& archives, const Area& area, RunJournal& journal,
                          Outcome& outcome) {
  statement_check();
  WorkArea work(journal);
  for (const Archive& archive : archives) {
    statement_check();
    ArchiveLines lines(archive);
    TurnOutcome turn;
    try {
      turn = take_turn(archive, area, journal, work, lines);
    } catch (const Failure& failure) {
      turn = failed_turn(archive, failure, lines);
    }
    count(archive, turn, outcome);
  }
}
