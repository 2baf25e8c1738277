// tarven: one archive's turn.
//
// A turn, for one archive:
//   1. a description of its name that is no file (a link, a folder, a fifo)
//      fails the archive: it is never followed or replaced;
//   2. descriptions there, none older than the archive: "Kept: GAME.DIZ
//      (described before)", and nothing else; an archive that gave no
//      description when it was last opened and has not changed since (the
//      journal's keeps say so): "Unchanged: ...", and nothing else;
//   3. the archiver extracts FILE_ID.DIZ and DESC.SDI into the run's hidden
//      work folder, where it never meets a file of the user's;
//   4. the new description takes the archive's time; a description of its
//      kind there before, and one of the other kind older than the archive,
//      becomes a numbered backup (GAME.DIZ.~1~); the new one is moved to its
//      name. The journal notes each move, with the identity of the file
//      moved, before the first is made.
// Whatever ends a turn early (a failure, a break) undoes the moves made,
// last first, and empties the work folder; after a kill the next run does
// the same from the journal. A user's file is never replaced, and no file
// is removed but what the turn made in its work folder.
#pragma once

#include <cstddef>
#include <string>

#include "area.h"
#include "named_line.h"
#include "run_journal.h"

// The run's work folder: made at the first turn that needs it, noted in the
// journal, and removed with all it holds when the run ends, however it ends.
class WorkArea {
 public:
  explicit WorkArea(RunJournal& journal) : journal_(journal) {}
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  const textrt::WorkFolder& folder();

 private:
  RunJournal& journal_;
  textrt::WorkFolder folder_;
};

// What one turn came to.
struct TurnOutcome {
  bool described = false;  // a new description has its name
  bool kept = false;       // described before
  bool unchanged = false;  // it gave no description before and has not changed since
  bool without = false;    // it gave none now
  bool failed = false;     // it could not be read or could not give its description
  std::size_t backups = 0;
  NamedLine reason;        // why, when tarven itself found it; else the archiver's lines say
};

// Every archive's lines begin with its "Archive:" line, as the archivers
// begin theirs: "Archive:  SUPER~QH.ZIP (Super Tool 48 v1.2.zip)", the host
// name beside an alias. A turn that runs no archiver writes its own, once.
class ArchiveLines {
 public:
  explicit ArchiveLines(const Archive& archive) : archive_(archive) {}
  // Writes the "Archive:" line unless it was written.
  void name_archive();
  // The archiver writes it.
  void named_by_archiver() { named_ = true; }

 private:
  const Archive& archive_;
  bool named_ = false;
};

// A turn that found why its archive cannot be described: the run says so.
[[nodiscard]] TurnOutcome not_described(ArchiveLines& lines, NamedLine reason);

[[nodiscard]] TurnOutcome take_turn(const Archive& archive, const Area& area, RunJournal& journal, WorkArea& work,
                                    ArchiveLines& lines);
