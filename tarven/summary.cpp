// tarven: the summary of a run.
#include "summary.h"

#include "shell_quoting.h"

namespace {

// Local time as ISO 8601 with the offset from UTC: 2027-01-04T03:17:00+01:00.
std::string iso_time(std::time_t when) {
  struct tm local{};
  localtime_r(&when, &local);
  char stamp[40];
  // The stamp takes 24 characters and its terminator for a four-digit year, well within the 40.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string text = stamp;
  // %z gives +0100 without a colon; inserting before the last two digits makes it +01:00. The
  // length test keeps the subtraction from wrapping on an empty stamp.
  if (text.size() >= 5) text.insert(text.size() - 2, ":");
  return text;
}

}  // namespace

std::string summary_line(const RunSummary& run, const Outcome& outcome, std::size_t passed_over, int status) {
  // Each field brings its own leading space, so the calls below chain without separators.
  const auto count = [](const char* name, std::size_t value) { return std::string(" ") + name + "=" + std::to_string(value); };
  return "tarven: summary date=" + iso_time(run.started) + count("archives", outcome.archives) +
         count("described", outcome.described) + count("kept", outcome.kept) + count("backed_up", outcome.backed_up) +
         count("without_description", outcome.without) + count("failed", outcome.failed.size()) +
         count("passed_over", passed_over) + " status=" + std::to_string(status) +
         " folder=" + quoted_host_name(run.folder);
}
