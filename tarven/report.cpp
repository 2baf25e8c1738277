// tarven: what standard error says.
#include "report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "shell_quoting.h"
#include "textrt/textrt.h"

namespace {

std::vector<std::string> noted;

std::string count_of(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The entries named like archives that no turn took, and why.
std::optional<std::string> passed_over_line(const PassedOver& passed) {
  const std::size_t count = passed.links + passed.hidden;
  if (count == 0) return std::nullopt;
  std::string why;
  if (passed.links > 0) why = count_of(passed.links, "symbolic link", "symbolic links") + " (links are not followed)";
  if (passed.hidden > 0) why += (why.empty() ? "" : ", ") + count_of(passed.hidden, "hidden file", "hidden files");
  return "tarven: " + count_of(count, "entry", "entries") + " named like archives " +
         (count == 1 ? "was" : "were") + " passed over: " + why;
}

// The archives that failed, by host name, the first twenty.
std::optional<std::string> failed_line(const Outcome& outcome) {
  if (outcome.failed.empty()) return std::nullopt;
  const std::size_t count = outcome.failed.size();
  std::string names;
  for (std::size_t i = 0; i < count && i < 20; ++i) {
    names += (i == 0 ? "" : ", ") + quoted_host_name(outcome.failed[i]);
  }
  if (count > 20) names += ", ...";
  return "tarven: " + count_of(count, "archive", "archives") + " could not be read or could not give " +
         (count == 1 ? "its" : "their") + " description: " + names +
         "; the lines after \"Archive:  NAME\" in the output, and the archivers' on standard error, say why";
}

// A run the failure report ended says so here too: the report itself went
// to standard output, which a quiet run keeps to itself.
std::optional<std::string> failure_report_line(int status) {
  if (status != 255) return std::nullopt;
  const textrt::FailureCode code = textrt::failure_code();
  const std::string message = code > 0 && code <= 255 ? std::string(textrt::failure_message(code)) : "a failure";
  return "tarven: the run ended on the failure report: " + message + " (" + std::to_string(code) + ")";
}

// Whether standard error goes where standard output went, into one log
// (2>&1): the output may end in the middle of a line (the farewell's bell,
// "*Break*"), and the lines here begin lines of their own.
bool one_log_with_the_output() {
  struct stat output{};
  struct stat error{};
  return isatty(2) != 1 && fstat(1, &output) == 0 && fstat(2, &error) == 0 && output.st_dev == error.st_dev &&
         output.st_ino == error.st_ino;
}

void write_lines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text = one_log_with_the_output() ? "\n" : "";
  for (const std::string& line : lines) text += line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::vector<std::string> lines_of(const RunEnd& end) {
  std::vector<std::string> lines = std::move(noted);
  noted.clear();
  if (end.refused) {
    lines.emplace_back("tarven: another run of tarven is working in this folder: nothing was done (--no-wait)");
    return lines;
  }
  if (end.unanswered) {
    lines.emplace_back("tarven: standard input ended before the question was answered: nothing was done; "
                       "tarven --yes (-y) answers it with Y");
    return lines;
  }
  for (const NamedLine& reason : end.outcome.reasons) lines.push_back("tarven: not described: " + reason.quoted());
  for (const std::optional<std::string>& line :
       {passed_over_line(end.passed_over), failed_line(end.outcome), failure_report_line(end.status)}) {
    if (line) lines.push_back(*line);
  }
  // For a log: on a terminal the farewell screen stays as it was.
  if (end.summary && isatty(2) != 1) {
    lines.push_back(summary_line(*end.summary, end.outcome, end.passed_over.links + end.passed_over.hidden, end.status));
  }
  return lines;
}

}  // namespace

void note_on_standard_error(std::string line) { noted.push_back(std::move(line)); }

void say_how_the_run_went(const RunEnd& end) { write_lines(lines_of(end)); }
