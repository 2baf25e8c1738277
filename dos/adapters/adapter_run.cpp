#include "dos/adapters/adapter_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "dos/formats/member_names.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/system/dos_text.h"

namespace dos {

using textrt::system::upper_ascii;

void say(const std::string& line) {
  // On a terminal, which shows UTF-8, code page 437 text is sent as the
  // UTF-8 of its characters; into a file or a pipe as its bytes, as the
  // same run on the PC wrote them.
  const std::string text = (isatty(1) == 1 ? textrt::dosnames::host_text(line) : line) + "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void complain(const Archiver& archiver, const std::string& message) {
  const std::string text = std::string(archiver.adapter) + ": " + message + "\r\n";
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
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

std::string refusal_of(const Run& run, std::size_t index) {
  const Member& member = run.members[index];
  if (const char* refusal = refusal_of_kind(member.kind)) return refusal;
  if (run.archiver.refuses_name != nullptr)
    if (const char* refusal = run.archiver.refuses_name(member)) return refusal;
  if (member.size > run.limits.member_cap) return "larger than " + std::to_string(run.limits.member_cap) + " bytes";
  if (run.ambiguous[index]) return "a link or folder in the archive has the same name";
  return {};
}

AdapterStatus place_member(const Pending& entry, const std::string& extracted) {
  return say_placed(entry, put_into_place(extracted, entry.target, entry.placing));
}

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
std::vector<std::vector<Pending>> batches_of(const Run& run, const std::vector<Pending>& pending) {
  std::vector<std::vector<Pending>> batches;
  std::unordered_map<std::string, std::size_t> seen;
  for (const Pending& entry : pending) {
    const std::size_t batch = seen[upper_ascii(last_component(run.members[entry.index].name))]++;
    if (batch == batches.size()) batches.emplace_back();
    batches[batch].push_back(entry);
  }
  return batches;
}

}  // namespace dos
