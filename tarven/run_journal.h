// What a run of tarven keeps in the folder, and how the next run makes good
// what a run that was stopped left.
//
// The folder's lock is held from the answer on; the journal .tarven-journal
// holds two parts:
//   the record  what the run is doing: its work folder, the listing while
//               dm~tmp is made and read, and in a turn the archive and the
//               moves it makes, each with the identity of the file moved;
//               written before each step, empty once the run has ended;
//   the keeps   the archives that gave no description when they were last
//               opened, with their size, times and identity, so that one
//               that has not changed since is not opened again.
// The file goes when both are empty.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "textrt/textrt.h"

inline constexpr char journal_name[] = ".tarven-journal";
inline constexpr char work_prefix[] = "TARV";

// A move of a turn: a description kept as its backup, or a new description
// given its name. identity: the file's.
struct Move {
  std::string from;
  std::string to;
  std::uint64_t identity = 0;
};

// The record: what the run is doing.
struct Step {
  std::string work;                  // the work folder's host name, once made
  std::uint64_t work_identity = 0;
  bool listing = false;              // dm~tmp is being made or read
  textrt::FileTime listing_since = 0;
  std::uint64_t listing_identity = 0;  // of dm~tmp, once made
  std::string archive;               // the archive of the turn under way
  std::vector<Move> moves;           // the moves of its end, in order
};

[[nodiscard]] std::string encode_step(const Step& step);
// False for a record that is not one (empty, damaged, another program's).
[[nodiscard]] bool decode_step(std::string_view record, Step& step);

// An archive that gave no description, as it was then.
struct Unchanged {
  std::uint64_t size = 0;
  textrt::FileTime modified = 0;
  textrt::FileTime changed = 0;
  std::uint64_t identity = 0;
  [[nodiscard]] bool operator==(const Unchanged&) const = default;
};
using Keeps = std::unordered_map<std::string, Unchanged>;  // by host name

[[nodiscard]] std::string encode_keeps(const Keeps& keeps);
[[nodiscard]] Keeps decode_keeps(std::string_view keeps);
[[nodiscard]] Unchanged unchanged_of(const textrt::HostFile& file);

// The journal of this run, from the lock on.
class RunJournal {
 public:
  // Opens the journal of the current folder (the lock is held) and makes
  // good what a run that was stopped left: the moves of its turn undone,
  // its listing and its work folder removed. What it found, for the log:
  // the archive of the turn it stopped in, or empty.
  void open();
  [[nodiscard]] const Step& step() const { return step_; }
  [[nodiscard]] const Keeps& keeps() const { return keeps_; }
  // Writes the record: the step that comes next. (No statement_check: the
  // clean-up of a step that a break ends writes it too.)
  void write(const Step& step);
  // The end of the run: the keeps when given, the record emptied, the
  // journal closed (and gone when it holds nothing).
  void finish(const Keeps* keeps);
  [[nodiscard]] bool made_good() const { return made_good_; }
  [[nodiscard]] const std::string& stopped_in() const { return stopped_in_; }

 private:
  Step step_;
  Keeps keeps_;
  bool made_good_ = false;
  std::string stopped_in_;
};
