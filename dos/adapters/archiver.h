// What an adapter knows of its real archiver (one row per adapter, in
// archiver_rows.cpp), and the statuses the adapters exit with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/formats/archive_bytes.h"
#include "dos/formats/member.h"
#include "dos/running/limits.h"

namespace dos {

// Exit statuses of the adapters; a run ends with the highest that occurred.
enum class AdapterStatus : int {
  done = 0,            // every member found was extracted, or kept as the user chose
  member_absent = 1,   // a member asked for is not in the archive
  member_failed = 2,   // a member was refused (link, too large, unsafe) or its extraction failed
  bad_archive = 3,     // the archive is missing, unreadable or damaged
  usage = 4,           // a bad command line, or the host archiver is missing
  interrupted = 5,     // a termination signal ended the run
};

// The status a program exits with.
constexpr int exit_status(AdapterStatus status) { return static_cast<int>(status); }

// What one adapter needs to know about its real archiver.
struct Archiver {
  const char* adapter;    // our program's name, for messages
  const char* program;    // the host archiver looked up on PATH
  const char* extension;  // the archive's default extension, "ZIP"
  std::vector<std::string> (*list_arguments)(const std::string& archive);
  std::vector<Member> (*parse_listing)(std::string_view listing);
  // The command that extracts these members, without their paths, into the
  // current directory; their last path components all differ.
  std::vector<std::string> (*extract_arguments)(const std::string& archive, const std::vector<const Member*>& members);
  // For each member, whether asking for it could also bring out another
  // (a link or a directory of the same name, say); such a member is not
  // extracted. nullptr: never.
  std::vector<bool> (*ambiguous_members)(const std::vector<Member>& members) = nullptr;
  // Why the archiver must not be asked for a member of this stored name,
  // or nullptr when it may be.
  const char* (*refuses_name)(const Member& member) = nullptr;
  std::vector<int> good_statuses = {};  // the archiver's exit statuses that mean success
  std::vector<std::string> unset_environment;  // variables that would change its options
  // Reads the archive's directory in this process; when it refuses (or is
  // not set), the archiver's own listing is run.
  DirectoryReader read_directory = nullptr;
  // Reads, in an archive damaged or cut short that neither the reader nor
  // the listing takes, the members before the damage: they are extracted,
  // each checked as ever, and the archive is still reported damaged.
  DirectoryReader read_damaged_directory = nullptr;
  // Whether the archiver gets a link to the archive in the work folder
  // rather than its path (arj reads the whole folder of the archive).
  bool link_archive = false;
  std::vector<int> disk_full_statuses = {};  // statuses by which it says the disk is full
  // Whether a listing without a single member means the file is no archive
  // of its kind (lhasa lists any file so, with status 0).
  bool lists_any_file = false;
  // Whether it extracts every member of a name asked for, each over the one
  // before (lhasa): the last of the name would come out, not the first.
  bool takes_every_namesake = false;
};

// Who decodes the members: this process where it can, or the archiver
// alone (so that the two ways can be compared).
enum class Decoding { in_process_where_it_serves, archivers_only };

}  // namespace dos
