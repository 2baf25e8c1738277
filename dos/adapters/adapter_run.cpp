/*
 * Turns the outcome of checks and placings into lines for the user and an AdapterStatus, of which
 * the flow keeps the highest. Messages are converted for the stream they go to, then pass through
 * one writer that ends and flushes the line. Refusals are decided from the run's members, limits
 * and flags before extraction, and the members left pending are then split into groups.
 */
#include "dos/adapters/adapter_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "dos/formats/member_names.h"
#include "textrt/system/dos_text.h"
#include "textrt/system/stream_text.h"

namespace dos {

using textrt::system::upper_ascii;

namespace {

namespace system = textrt::system;

void write_line(std::FILE* stream, const std::string& text) {
  const std::string line = text + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void say(const std::string& line) { write_line(stdout, system::dos_text_for(system::stream_text_of(1), line)); }

void say_naming(const std::string& line, std::string_view host_name) {
  const system::StreamText stream = system::stream_text_of(1);
  // The host name has a conversion of its own and is joined on afterwards, since it is not code
  // page 437 text like the line.
  write_line(stdout, system::dos_text_for(stream, line) + " (" + system::host_name_for(stream, host_name) + ")");
}

void complain(const Archiver& archiver, const std::string& message) {
  std::fflush(stdout);
  write_line(stderr, system::dos_text_for(system::stream_text_of(2), std::string(archiver.adapter) + ": " + message));
}

namespace {

const char* refusal_of_kind(MemberKind kind) {
  switch (kind) {
    case MemberKind::directory:
      return "a directory";
    case MemberKind::link:
      return "a link";
    case MemberKind::other:
      return "not a plain file";
    case MemberKind::file:
      break;
  }
  return nullptr;
}

}  // namespace

// The first reason that applies is given. run.ambiguous must already hold one flag per member, as
// run_adapter sets it up before its checks.
std::string refusal_of(const AdapterRun& run, std::size_t index) {
  const Member& member = run.members[index];
  if (const char* refusal = refusal_of_kind(member.kind)) return refusal;
  if (run.archiver.refuses_name != nullptr)
    if (const char* refusal = run.archiver.refuses_name(member)) return refusal;
  // A size equal to the cap passes: with a cap of 1000, 1000 bytes are taken and 1001 refused.
  if (member.size > run.limits.member_cap) return "larger than " + std::to_string(run.limits.member_cap) + " bytes";
  if (run.ambiguous[index]) return "a link or folder in the archive has the same name";
  return {};
}

AdapterStatus place_member(const Pending& entry, const std::string& extracted) {
  return say_placed(entry, put_into_place(extracted, entry.target, entry.placing));
}

// For a failed placing, errno must still be the one the move left, so nothing that can change it
// may run in between.
AdapterStatus say_placed(const Pending& entry, Placed placed) {
  switch (placed) {
    case Placed::done:
      say("  Extracting: " + entry.dos_name);
      return AdapterStatus::done;
    case Placed::exists:
      say("  Skipping: " + entry.dos_name + " (already exists)");
      return AdapterStatus::done;
    case Placed::failed:
      break;
  }
  say("  Not extracted: " + entry.dos_name + " (" + std::strerror(errno) + ")");
  return AdapterStatus::member_failed;
}

AdapterStatus fail_all(const std::vector<Pending>& batch, const std::string& reason) {
  for (const Pending& entry : batch) say("  Not extracted: " + entry.dos_name + " (" + reason + ")");
  return batch.empty() ? AdapterStatus::done : AdapterStatus::member_failed;
}

// The k-th member of a name goes into the k-th group.
std::vector<std::vector<Pending>> batches_of(const AdapterRun& run, const std::vector<Pending>& pending) {
  std::vector<std::vector<Pending>> batches;
  std::unordered_map<std::string, std::size_t> seen;
  for (const Pending& entry : pending) {
    // The count before this member is its group: for A/READ.ME, B/read.me and X.TXT it is 0, 1 and
    // 0, giving two groups. It is at most batches.size(), as the name's earlier members opened the
    // groups below it, so adding one group is enough.
    const std::size_t batch = seen[upper_ascii(last_component(run.members[entry.index].name))]++;
    if (batch == batches.size()) batches.emplace_back();
    batches[batch].push_back(entry);
  }
  return batches;
}

}  // namespace dos
