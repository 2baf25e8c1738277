// tarven: one archive's turn.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "turn.h"

#include <optional>
#include <vector>

using namespace textrt;

namespace {

// The exit statuses of the adapters that say a member was refused or could
// not be extracted: the others of the archive may still have come.
constexpr int member_failed = 2;

// How an entry that is no file is named in a message.
const char* kind_text(HostKind kind) {
  switch (kind) {
    case HostKind::link: return "a symbolic link";
    case HostKind::folder: return "a folder";
    case HostKind::other: return "no regular file (a fifo, a socket or a device)";
    case HostKind::file:
    case HostKind::missing: break;
  }
  return "no file";
}

// What the extraction brought, in the work folder: FILE_ID.DIZ, else
// DESC.SDI (a DESC.SDI beside a FILE_ID.DIZ goes with the work folder).
struct Extracted {
  std::optional<Kind> kind;
  HostFile file;
};

Extracted extracted_in(const WorkFolder& work) {
  Extracted found;
  for (const HostFile& file : list_host_files(work.host_name)) {
    statement_check();
    if (file.kind != HostKind::file || file.links != 1) continue;
    if (compare_text(file.dos_name, "FILE_ID.DIZ") == 0) {
      found = {Kind::diz, file};
    } else if (compare_text(file.dos_name, "DESC.SDI") == 0 && !found.kind) {
      found = {Kind::sdi, file};
    }
  }
  return found;
}

// Whether the command's exit status says the archive gave what it holds:
// 0, or 1 when a member asked for is not in it (an archive that holds
// neither description file is handled), or a member refused when its
// FILE_ID.DIZ came all the same (what failed was the DESC.SDI that would
// have gone). Anything else is an archive that could not be read (damaged,
// not an archive, encrypted) or could not give its description (over the
// member cap, the disk full, the archiver failed or was stopped).
bool handled(int status, const Extracted& extracted) {
  return status == 0 || status == 1 || (status == member_failed && extracted.kind == Kind::diz);
}

// The moves of a turn, undone last first unless the turn ends as it should.
class Moves {
 public:
  Moves(RunJournal& journal, Step step) : journal_(journal), step_(std::move(step)) {}
  ~Moves() {
    for (std::size_t i = done_; i > 0; --i) {
      const Move& move = step_.moves[i - 1];
      static_cast<void>(catch_failure([&] { move_host_file(move.to, move.from); }));
    }
  }
  Moves(const Moves&) = delete;
  Moves& operator=(const Moves&) = delete;

  // Notes every move in the journal, then makes them in order. The failure
  // of a move, the one failed in failed.
  [[nodiscard]] FailureCode make(const Move*& failed) {
    journal_.write(step_);
    for (const Move& move : step_.moves) {
      statement_check();
      failed = &move;
      if (const FailureCode code = catch_failure([&] { move_host_file(move.from, move.to); }); code != 0) return code;
      ++done_;
    }
    failed = nullptr;
    return 0;
  }
  void keep() { done_ = 0; }

 private:
  RunJournal& journal_;
  Step step_;
  std::size_t done_ = 0;
};

// The turn under way: the journal says which, and what the archiver left in
// the work folder goes however the turn ends.
class TurnInJournal {
 public:
  TurnInJournal(RunJournal& journal, const WorkFolder& work, const Archive& archive)
      : journal_(journal), work_(work), step_(journal.step()) {
    step_.archive = archive.file.host_name;
    step_.moves.clear();
    journal_.write(step_);
  }
  ~TurnInJournal() {
    static_cast<void>(catch_failure([&] { empty_work_folder(work_.host_name, Emptying::contents); }));
    step_.archive.clear();
    step_.moves.clear();
    static_cast<void>(catch_failure([&] { journal_.write(step_); }));
  }
  TurnInJournal(const TurnInJournal&) = delete;
  TurnInJournal& operator=(const TurnInJournal&) = delete;
  [[nodiscard]] const Step& step() const { return step_; }

 private:
  RunJournal& journal_;
  const WorkFolder& work_;
  Step step_;
};

// The descriptions an archive has now, by kind, as the area found them.
struct Current {
  const HostFile* of[2] = {nullptr, nullptr};
};

std::size_t index_of(Kind kind) { return kind == Kind::diz ? 0 : 1; }

// Whether a description found at the start of the run is still as it was.
bool still_there(const HostFile& found) {
  statement_check();
  const HostFile now = host_file(found.host_name);
  return now.kind == HostKind::file && now.identity == found.identity;
}

// The moves that end a turn, kind by kind: a description at least as new
// as the archive (written by hand) stays, and a new one of its kind goes
// with the work folder; an older one becomes its numbered backup, and the
// new one of its kind, if any, takes its name.
std::optional<NamedLine> plan_moves(const Archive& archive, const Current& current, const Extracted& extracted,
                                      const WorkFolder& work, std::vector<Move>& moves) {
  for (const Kind kind : kinds) {
    const HostFile* old = current.of[index_of(kind)];
    statement_check();
    if (old != nullptr && old->modified >= archive.file.modified) continue;
    if (old != nullptr) {
      if (!still_there(*old)) {
        return NamedLine().name(old->host_name).words(" changed while the run went on: it is left as it is");
      }
      statement_check();
      std::string backup;
      if (catch_failure([&] { backup = backup_name_for(old->host_name); }) != 0) {
        return NamedLine()
            .name(old->host_name)
            .words(" has no backup name the host takes (over 255 bytes): it is kept as it is");
      }
      moves.push_back(Move{.from = old->host_name, .to = backup, .identity = old->identity});
    }
    if (extracted.kind == kind) {
      moves.push_back(Move{.from = work.host_name + "/" + extracted.file.host_name,
                           .to = archive.names.of(kind),
                           .identity = extracted.file.identity});
    }
  }
  return std::nullopt;
}

// Why a move of a turn's end failed, for its message.
NamedLine move_refused(const Move& move, const WorkFolder& work, FailureCode code) {
  const std::string why = " (" + std::string(failure_message(code)) + ")";
  if (move.from.starts_with(work.host_name + "/")) {
    return NamedLine().words("its description could not be named ").name(move.to).words(why);
  }
  return NamedLine()
      .name(move.from)
      .words(" could not be kept as its backup ")
      .name(move.to)
      .words(why + ": it is left as it is");
}

// The reason of an archive that cannot be described: its name, then why.
NamedLine of_archive(const Archive& archive, const NamedLine& why) {
  return NamedLine().name(archive.file.host_name).words(" (").then(why).words(")");
}

}  // namespace

void ArchiveLines::name_archive() {
  if (named_) return;
  named_ = true;
  statement_check();
  const std::string dos_name = host_from_code_page(archive_.file.dos_name);
  statement_check();
  if (archive_.file.aliased) {
    print_host_line("Archive:  " + dos_name + " (" + shown_host_name(archive_.file.host_name) + ")");
  } else {
    print_host_line("Archive:  " + dos_name);
  }
}

TurnOutcome not_described(ArchiveLines& lines, NamedLine reason) {
  lines.name_archive();
  statement_check();
  print_host_line("Not described: " + reason.shown());
  TurnOutcome failed;
  failed.failed = true;
  failed.reason = std::move(reason);
  return failed;
}

WorkArea::~WorkArea() {
  if (folder_.host_name.empty()) return;
  static_cast<void>(catch_failure([&] { empty_work_folder(folder_.host_name, Emptying::folder); }));
  Step step = journal_.step();
  step.work.clear();
  step.work_identity = 0;
  static_cast<void>(catch_failure([&] { journal_.write(step); }));
}

const WorkFolder& WorkArea::folder() {
  if (!folder_.host_name.empty()) return folder_;
  statement_check();
  folder_ = make_work_folder(work_prefix);
  Step step = journal_.step();
  step.work = folder_.host_name;
  statement_check();
  step.work_identity = host_file(folder_.host_name).identity;
  journal_.write(step);
  return folder_;
}

TurnOutcome take_turn(const Archive& archive, const Area& area, RunJournal& journal, WorkArea& work,
                      ArchiveLines& lines) {
  Current current;
  bool any = false;
  bool older = false;
  for (const Kind kind : kinds) {
    statement_check();
    const HostFile* found = area.description(archive, kind);
    if (found == nullptr) continue;
    if (found->kind != HostKind::file) {
      return not_described(lines, of_archive(archive, NamedLine()
                                                          .name(found->host_name)
                                                          .words(std::string(" is ") + kind_text(found->kind) +
                                                                 ", which is never followed or replaced")));
    }
    current.of[index_of(kind)] = found;
    any = true;
    older = older || found->modified < archive.file.modified;
  }
  statement_check();
  if (any && !older) {
    const HostFile* shown = current.of[0] != nullptr ? current.of[0] : current.of[1];
    lines.name_archive();
    statement_check();
    print_host_line("Kept: " + shown_host_name(shown->host_name) + " (described before)");
    TurnOutcome kept;
    kept.kept = true;
    return kept;
  }
  statement_check();
  if (!any) {
    const auto was = journal.keeps().find(archive.file.host_name);
    if (was != journal.keeps().end() && was->second == unchanged_of(archive.file)) {
      lines.name_archive();
      statement_check();
      print_host_line("Unchanged: " + shown_host_name(archive.file.host_name) +
                      " (it held no description when it was last opened)");
      TurnOutcome unchanged;
      unchanged.unchanged = true;
      return unchanged;
    }
  }
  const WorkFolder& folder = work.folder();
  TurnInJournal turn(journal, folder, archive);
  statement_check();
  run_command(join_text(join_text(join_text(join_text(archive.command, " "), folder.dos_name), "\\"),
                        " file_id.diz desc.sdi"));
  lines.named_by_archiver();
  statement_check();
  const int status = command_status();
  statement_check();
  const Extracted extracted = extracted_in(folder);
  TurnOutcome outcome;
  outcome.failed = !handled(status, extracted);
  std::vector<Move> moves;
  if (std::optional<NamedLine> refusal = plan_moves(archive, current, extracted, folder, moves)) {
    return not_described(lines, of_archive(archive, *refusal));
  }
  statement_check();
  if (extracted.kind) set_host_file_time(folder.host_name + "/" + extracted.file.host_name, archive.file.modified);
  Step step = turn.step();
  step.moves = moves;
  Moves made(journal, step);
  statement_check();
  const Move* failed = nullptr;
  if (const FailureCode code = made.make(failed); code != 0) {
    return not_described(lines, of_archive(archive, move_refused(*failed, folder, code)));
  }
  made.keep();
  for (const Move& move : moves) {
    statement_check();
    if (move.from.starts_with(folder.host_name + "/")) {
      outcome.described = true;
      continue;
    }
    print_host_line("Backup: " + shown_host_name(move.to) + " (the description before)");
    ++outcome.backups;
  }
  outcome.without = !extracted.kind && !outcome.failed;
  return outcome;
}
