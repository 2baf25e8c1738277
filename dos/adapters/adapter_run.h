// One run of an adapter, as the parts of the adapter flow share it: the
// archiver it drives, the archive and its members, the limits, the work
// folder; the members that passed every check and wait for extraction; and
// the adapter's messages and the member's placing with its message, which
// the flow (adapter_flow.cpp), the archiver's runs (archiver_runs.cpp) and
// the decoding here (in_process.cpp) all use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/adapters/archiver.h"
#include "dos/adapters/member_requests.h"
#include "dos/adapters/workspace.h"
#include "dos/formats/member.h"
#include "dos/running/limits.h"

namespace dos {

// Set for the host archivers we start. An adapter that finds it was started
// by another adapter, as the "real" archiver: another copy of our folder is
// on PATH. It stops there rather than start the next copy in turn.
inline constexpr const char* started_by_adapter = "TEXTRT_STARTED_BY_ADAPTER";

struct AdapterRun {
  const Archiver& archiver;
  Decoding decoding = Decoding::in_process_where_it_serves;
  std::string program = {};  // the host archiver's path
  Archive archive = {};
  std::vector<Member> members = {};
  Limits limits;
  bool interactive = false;  // someone can be asked on the terminal
  bool (*allows_overwrite)(const std::string& dos_name) = nullptr;  // the question asked then
  Workspace workspace = {};
  bool listed = false;   // the archiver's own listing has read the archive
  bool damaged = false;  // it could not: the archive is no archive of its kind
  bool damaged_after = false;  // damaged after the members read from it
  std::vector<bool> ambiguous = {};  // by member: asking for it could bring out another
  // The folder the members go into, held open once for all of them.
  std::shared_ptr<const textrt::dosnames::HeldFolder> target_folder = {};
  std::string target_folder_path = {};
  // That folder as the command line named it ("WORK\"; empty: the current
  // folder), a prefix of the members' DOS names.
  std::string target = {};
};

// A member that passed every check and waits for its extraction.
struct Pending {
  std::size_t index;
  std::string dos_name;
  textrt::dosnames::HostPlace target = {};  // where it goes
  Placing placing = Placing::new_file;
};

// A line of the adapter's output (code page 437 text), CR LF ended: as
// UTF-8 on a terminal and in a Linux file or pipe, as its bytes on the DOS
// byte stream (textrt/system/stream_text.h).
void say(const std::string& line);
// The same, with a host name in brackets at its end, as the stream shows
// host names.
void say_naming(const std::string& line, std::string_view host_name);
// A message on standard error (code page 437 text), after what was said so
// far, as standard error's stream takes it.
void complain(const Archiver& archiver, const std::string& message);

// Why a member is not extracted, as the archive's directory shows it; empty
// when it may be.
[[nodiscard]] std::string refusal_of(const AdapterRun& run, std::size_t index);

// Moves an extracted file into place under its DOS name, and says so.
[[nodiscard]] AdapterStatus place_member(const Pending& entry, const std::string& extracted);
// Says how putting a member into place went (errno tells why it failed).
[[nodiscard]] AdapterStatus say_placed(const Pending& entry, Placed placed);
// Says that none of the batch was extracted, and why.
[[nodiscard]] AdapterStatus fail_all(const std::vector<Pending>& batch, const std::string& reason);

// Groups the pending members so that no two in a group have last
// components that differ at most in case: one archiver run per group.
[[nodiscard]] std::vector<std::vector<Pending>> batches_of(const AdapterRun& run, const std::vector<Pending>& pending);

}  // namespace dos
