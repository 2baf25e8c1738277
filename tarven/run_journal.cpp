// tarven: the journal of a run, and how the next run makes good what a run
// that was stopped left.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "run_journal.h"

#include <charconv>
#include <sstream>

using namespace textrt;

namespace {

constexpr std::string_view record_header = "tarven journal 1\n";
constexpr std::string_view keeps_header = "tarven keeps 1\n";

// Host names are written in hexadecimal: any byte but '/' and NUL may
// stand in one, a line end too.
std::string hex(std::string_view bytes) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

bool unhex(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

// The words of one line.
std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

template <class Number>
bool number_of(const std::string& word, Number& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size();
}

// Each line of a part after its header, or nothing when the header is
// another's.
bool lines_of(std::string_view text, std::string_view header, std::vector<std::string>& lines) {
  if (!text.starts_with(header)) return false;
  std::istringstream in{std::string(text.substr(header.size()))};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}

// Undoes a move of a stopped turn that was made: the file with the
// identity stands at to, and nothing at from.
bool undo(const Move& move) {
  statement_check();
  const HostFile at_to = host_file(move.to);
  statement_check();
  if (at_to.kind != HostKind::file || at_to.identity != move.identity) return false;
  statement_check();
  if (host_file(move.from).kind != HostKind::missing) return false;
  statement_check();
  return catch_failure([&] { move_host_file(move.to, move.from); }) == 0;
}

// A file at the name of the listing that the stopped run's dir made: the
// one it noted, or, while dir was writing, a file of this user's made since.
bool listing_of_stopped_run(const Step& step, const HostFile& file) {
  if (file.kind != HostKind::file || !file.own || file.hidden || file.links != 1) return false;
  if (step.listing_identity != 0) return file.identity == step.listing_identity;
  // The system's clock for file times runs up to a tick behind the one read.
  constexpr FileTime margin = 1'000'000'000;
  return file.changed >= step.listing_since - margin;
}

}  // namespace

std::string encode_step(const Step& step) {
  // Nothing under way: nothing to note, and no file made for it.
  if (step.work.empty() && !step.listing && step.archive.empty() && step.moves.empty()) return {};
  std::string out(record_header);
  if (!step.work.empty()) out += "work " + std::to_string(step.work_identity) + " " + hex(step.work) + "\n";
  if (step.listing) {
    out += "listing " + std::to_string(step.listing_since) + " " + std::to_string(step.listing_identity) + "\n";
  }
  if (!step.archive.empty()) out += "turn " + hex(step.archive) + "\n";
  for (const Move& move : step.moves) {
    out += "move " + std::to_string(move.identity) + " " + hex(move.from) + " " + hex(move.to) + "\n";
  }
  return out;
}

bool decode_step(std::string_view record, Step& step) {
  step = Step{};
  std::vector<std::string> lines;
  if (!lines_of(record, record_header, lines)) return false;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words_of(line);
    const bool good = (w.size() == 3 && w[0] == "work" && number_of(w[1], step.work_identity) && unhex(w[2], step.work)) ||
                      (w.size() == 3 && w[0] == "listing" && number_of(w[1], step.listing_since) &&
                       number_of(w[2], step.listing_identity) && (step.listing = true)) ||
                      (w.size() == 2 && w[0] == "turn" && unhex(w[1], step.archive));
    if (good) continue;
    Move move;
    if (w.size() == 4 && w[0] == "move" && number_of(w[1], move.identity) && unhex(w[2], move.from) &&
        unhex(w[3], move.to)) {
      step.moves.push_back(std::move(move));
      continue;
    }
    return false;
  }
  return true;
}

std::string encode_keeps(const Keeps& keeps) {
  if (keeps.empty()) return {};
  std::string out(keeps_header);
  for (const auto& [name, was] : keeps) {
    out += std::to_string(was.size) + " " + std::to_string(was.modified) + " " + std::to_string(was.changed) + " " +
           std::to_string(was.identity) + " " + hex(name) + "\n";
  }
  return out;
}

Keeps decode_keeps(std::string_view text) {
  Keeps keeps;
  std::vector<std::string> lines;
  if (!lines_of(text, keeps_header, lines)) return keeps;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words_of(line);
    Unchanged was;
    std::string name;
    if (w.size() == 5 && number_of(w[0], was.size) && number_of(w[1], was.modified) && number_of(w[2], was.changed) &&
        number_of(w[3], was.identity) && unhex(w[4], name)) {
      keeps.emplace(std::move(name), was);
    }
  }
  return keeps;
}

Unchanged unchanged_of(const HostFile& file) {
  return Unchanged{.size = file.size, .modified = file.modified, .changed = file.changed, .identity = file.identity};
}

void RunJournal::open() {
  statement_check();
  open_journal(journal_name);
  statement_check();
  keeps_ = decode_keeps(journal_keeps());
  Step stopped;
  statement_check();
  if (!decode_step(journal_record(), stopped)) return;
  // The moves of the turn it stopped in, undone last first.
  for (auto move = stopped.moves.rbegin(); move != stopped.moves.rend(); ++move) {
    if (undo(*move)) made_good_ = true;
  }
  if (stopped.listing) {
    for (const HostFile& file : list_host_files()) {
      statement_check();
      if (compare_text(file.dos_name, "DM~TMP") != 0 || !listing_of_stopped_run(stopped, file)) continue;
      statement_check();
      remove_host_file(file.host_name);
      made_good_ = true;
    }
  }
  if (!stopped.work.empty()) {
    statement_check();
    const HostFile work = host_file(stopped.work);
    statement_check();
    if (work.kind == HostKind::folder && work.own && work.identity == stopped.work_identity) {
      empty_work_folder(stopped.work, Emptying::folder);
      made_good_ = true;
    }
  }
  stopped_in_ = stopped.archive;
  statement_check();
  write(Step{});
}

void RunJournal::write(const Step& step) {
  write_journal_record(encode_step(step));
  step_ = step;
}

void RunJournal::finish(const Keeps* keeps) {
  if (keeps != nullptr) write_journal_keeps(encode_keeps(*keeps));
  write_journal_record("");
  step_ = Step{};
  close_journal();
}
