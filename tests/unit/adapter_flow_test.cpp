// The adapter flow over an archiver row of the tests' own, whose host
// archiver is tests/programs/fake_archiver: the members asked for, the files
// already in the folder, whether someone can be asked and what they answer,
// and the archiver's status, against what the adapter says, the files it
// leaves and its status.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/adapters/adapter_flow.h"
#include "dos/running/archiver_guard.h"
#include "test_support.h"

namespace {

using dos::AdapterStatus;
using Files = std::map<std::string, std::string>;

// The program's name comes first and its arguments follow, so fake_archiver sees "list" as argv[1]
// and the archive as argv[2]; with fewer it ends with status 100 before doing any work.
std::vector<std::string> fake_list(const std::string& archive) { return {"fake_archiver", "list", archive}; }

// Passes each member's stored name, folders included, because fake_archiver compares the whole
// name: "docs/file_id.diz" matches, "file_id.diz" alone would not. It then writes the member as
// "file_id.diz" into its current folder.
std::vector<std::string> fake_extract(const std::string& archive, const std::vector<const dos::Member*>& members) {
  std::vector<std::string> args{"fake_archiver", "extract", archive};
  for (const dos::Member* member : members) args.push_back(member->name);
  return args;
}

// Turns the text fake_archiver prints for "list" into members: "5 f docs/file_id.diz" becomes a
// file of size 5. Name and shown name are the same here, since this archive format has only one
// name to give.
std::vector<dos::Member> fake_listing(std::string_view listing) {
  std::vector<dos::Member> members;
  std::istringstream lines{std::string(listing)};
  std::uint64_t size = 0;
  char kind = 0;
  std::string name;
  // The size and the kind end at white space, but the name is the rest of the line, so it may hold
  // spaces. The loop stops at the end of the text or at the first line that does not parse, and
  // keeps the members read until then. Each line must have a name, as std::ws would otherwise run
  // on into the next line.
  while (lines >> size >> kind && std::getline(lines >> std::ws, name))
    members.push_back({.name = name,
                       .shown = name,
                       .size = size,
                       .kind = kind == 'd' ? dos::MemberKind::directory : dos::MemberKind::file});
  return members;
}

// Must differ from 0, the good status, and from 3, which the cases use for a plain failure, or the
// cases could not tell the outcomes apart.
constexpr int fake_disk_full = 9;

// Ties the three functions above to the flow under test. Status 0 counts as success and 9 as a
// full disk; 3 is in neither list, so the cases with it expect the "damaged" wording.
const dos::Archiver fake_row{
    .adapter = "fake",
    .program = "fake_archiver",
    .extension = "FAK",
    .list_arguments = fake_list,
    .parse_listing = fake_listing,
    .extract_arguments = fake_extract,
    .good_statuses = {0},
    .unset_environment = {},
    .disk_full_statuses = {fake_disk_full},
};

// The names the flow has asked about, in order. It is shared by all cases because the answers
// below are plain functions with nowhere else to record a call, so each case has to clear it
// first.
std::vector<std::string> asked;
bool answer_yes(const std::string& dos_name) {
  asked.push_back(dos_name);
  return true;
}
// Also stands in when the case has no user. A call made then would still be recorded and fail the
// case, whose list of questions is empty.
bool answer_no(const std::string& dos_name) {
  asked.push_back(dos_name);
  return false;
}

enum class User { none, says_yes, says_no };

// The cases fill this with designated initialisers, which must follow the order of declaration, so
// moving a field here means reordering the rows that name it. Fields left out take their defaults:
// status 0, no user, no files, and done as the result.
struct FlowCase {
  const char* what;
  // Empty means that no archive is written at all, not that an empty one is.
  std::string archive;          // the archive's lines, "NAME=CONTENT"
  std::vector<std::string> args;  // the adapter's command line
  Files here = {};              // files in the folder before
  User user = User::none;
  int list_status = 0;          // the archiver's statuses
  int extract_status = 0;
  std::string said;             // standard output, lines joined by '|'
  // Compared as it was written, so unlike the field above it keeps its "\r\n" line ends.
  std::string complained = {};  // standard error
  Files after = {};             // the files afterwards, the archive left out
  std::vector<std::string> questions = {};
  std::string member_cap = {};  // TEXTRT_MEMBER_CAP, when set
  // Lower case by default while most cases ask for GAME, so finding it also depends on matching
  // names without regard to case.
  std::string archive_name = "game.fak";  // the archive's host name
  AdapterStatus status = AdapterStatus::done;
};

// fake_archiver writes its files before it ends with the status asked for, so an empty "after" in
// the failing cases shows that the flow held those files back. In the batch case each run ends
// with 3, the single retries too, hence one line for A.TXT and one for B.TXT. In the cap case the
// listing gives 2000 for big.dat, above 1000, while small.dat has 1 and passes.
const std::vector<FlowCase> flow_cases = {
    {.what = "a member extracted",
     .archive = "docs/file_id.diz=hello\nREADME.TXT=read\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .said = "Archive:  GAME.FAK|  Extracting: FILE_ID.DIZ",
     .after = {{"FILE_ID.DIZ", "hello"}}},
    {.what = "every file member when none is asked for",
     .archive = "a.txt=1\ndocs/=\nb/c.txt=22\n",
     .args = {"game.fak"},
     .said = "Archive:  GAME.FAK|  Extracting: A.TXT|  Extracting: C.TXT",
     .after = {{"A.TXT", "1"}, {"C.TXT", "22"}}},
    {.what = "a folder asked for by name",
     .archive = "a.txt=1\ndocs/x=\ndocs/=\n",
     .args = {"GAME", "DOCS"},
     .said = "Archive:  GAME.FAK|  Not found: DOCS",
     .status = AdapterStatus::member_absent},
    {.what = "a member not in the archive",
     .archive = "a.txt=1\n",
     .args = {"GAME", "NOPE.TXT", "A.TXT"},
     .said = "Archive:  GAME.FAK|  Not found: NOPE.TXT|  Extracting: A.TXT",
     .after = {{"A.TXT", "1"}},
     .status = AdapterStatus::member_absent},
    {.what = "a file already here, no one to ask",
     .archive = "file_id.diz=new\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .here = {{"FILE_ID.DIZ", "old"}},
     .said = "Archive:  GAME.FAK|  Skipping: FILE_ID.DIZ (already exists)",
     .after = {{"FILE_ID.DIZ", "old"}}},
    {.what = "a file already here, the user lets it be replaced",
     .archive = "file_id.diz=new\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .here = {{"file_id.diz", "old"}},
     .user = User::says_yes,
     .said = "Archive:  GAME.FAK|  Extracting: FILE_ID.DIZ",
     .after = {{"file_id.diz", "new"}},
     .questions = {"FILE_ID.DIZ"}},
    {.what = "a file already here, the user keeps it",
     .archive = "file_id.diz=new\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .here = {{"FILE_ID.DIZ", "old"}},
     .user = User::says_no,
     .said = "Archive:  GAME.FAK|  Skipping: FILE_ID.DIZ (already exists)",
     .after = {{"FILE_ID.DIZ", "old"}},
     .questions = {"FILE_ID.DIZ"}},
    {.what = "a new file asks no one",
     .archive = "file_id.diz=new\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .user = User::says_no,
     .said = "Archive:  GAME.FAK|  Extracting: FILE_ID.DIZ",
     .after = {{"FILE_ID.DIZ", "new"}}},
    {.what = "the archiver fails: nothing it left is placed",
     .archive = "file_id.diz=half\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .extract_status = 3,
     .said = "Archive:  GAME.FAK|  Not extracted: FILE_ID.DIZ (damaged or encrypted: the archiver could not extract it)",
     .status = AdapterStatus::member_failed},
    {.what = "the archiver fails on a batch: each member is tried alone",
     .archive = "a.txt=1\nb.txt=2\n",
     .args = {"GAME"},
     .extract_status = 3,
     .said = "Archive:  GAME.FAK"
             "|  Not extracted: A.TXT (damaged or encrypted: the archiver could not extract it)"
             "|  Not extracted: B.TXT (damaged or encrypted: the archiver could not extract it)",
     .status = AdapterStatus::member_failed},
    {.what = "the archiver says the disk is full where it has room: the file-size limit stopped it",
     .archive = "file_id.diz=half\n",
     .args = {"GAME", "FILE_ID.DIZ"},
     .extract_status = fake_disk_full,
     .said = "Archive:  GAME.FAK|  Not extracted: FILE_ID.DIZ (larger than 1048576 bytes)",
     .status = AdapterStatus::member_failed},
    {.what = "a member larger than the cap is never asked for",
     .archive = "big.dat=" + std::string(2000, 'x') + "\nsmall.dat=s\n",
     .args = {"GAME"},
     .said = "Archive:  GAME.FAK|  Skipping: BIG.DAT (larger than 1000 bytes)|  Extracting: SMALL.DAT",
     .after = {{"SMALL.DAT", "s"}},
     .member_cap = "1000",
     .status = AdapterStatus::member_failed},
    {.what = "two members of one name: the first decides",
     .archive = "x/a.txt=first\ny/A.TXT=second\n",
     .args = {"GAME"},
     .said = "Archive:  GAME.FAK|  Skipping: A.TXT (another member of that name comes first)|  Extracting: A.TXT",
     .after = {{"A.TXT", "first"}}},
    {.what = "an archive seen under an alias is named by its host name too",
     .archive = "a.txt=1\n",
     .args = {"SUPER~VU"},
     .said = "Archive:  SUPER~VU.FAK (Super Tool 48 v1.2.fak)|  Extracting: A.TXT",
     .after = {{"A.TXT", "1"}},
     .archive_name = "Super Tool 48 v1.2.fak"},
    {.what = "an archive named by its host name typed",
     .archive = "a.txt=1\n",
     .args = {"super tool 48 v1.2.fak"},
     .said = "Archive:  SUPER~VU.FAK (Super Tool 48 v1.2.fak)|  Extracting: A.TXT",
     .after = {{"A.TXT", "1"}},
     .archive_name = "Super Tool 48 v1.2.fak"},
    {.what = "the archive is not there",
     .archive = "",
     .args = {"OTHER"},
     .said = "Archive:  OTHER.FAK",
     .complained = "fake: archive OTHER.FAK not found\r\n",
     .status = AdapterStatus::bad_archive},
    {.what = "the archiver cannot list the archive",
     .archive = "a.txt=1\n",
     .args = {"GAME"},
     .list_status = 3,
     .said = "Archive:  GAME.FAK",
     .complained = "fake: GAME.FAK is damaged or not an archive of its kind\r\n",
     .status = AdapterStatus::bad_archive},
    {.what = "a wildcard archive name",
     .archive = "a.txt=1\n",
     .args = {"*.FAK"},
     .said = "",
     .complained = "fake: one archive at a time, no wildcards: *.FAK\r\n",
     .status = AdapterStatus::usage},
};

// Looks at the top level only. A folder is entered as "<not a file>" rather than passed over, so
// one left behind makes the comparison fail.
Files files_in(const std::string& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.is_regular_file() ? read_file(entry.path()) : "<not a file>";
  return files;
}

// Splits at "\r\n" and joins with '|', leaving none at the end: "A\r\nB\r\n" gives "A|B". A last
// part without a line end is still taken, and a bare "\n" stays in the text and would show up as a
// mismatch. Empty lines before the first text leave no trace.
std::string joined(const std::string& output) {
  std::string lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find("\r\n", start);
    if (end == std::string::npos) end = output.size();
    if (!lines.empty()) lines += '|';
    lines += output.substr(start, end - start);
    start = end + 2;
  }
  return lines;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FlowCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FlowCase& row, std::ostream* out) { *out << row.what; }

class AdapterFlow : public ::testing::TestWithParam<FlowCase> {};

// Runs the adapter inside the test process, so the environment it changes is the process's own. It
// is put back before the checks, and those use EXPECT, so one mismatch does not hide the others.
TEST_P(AdapterFlow, SaysPlacesAndEndsAsTheCaseHasIt) {
  const FlowCase& row = GetParam();
  TempFolder folder;
  if (!row.archive.empty()) folder.write(row.archive_name, row.archive);
  for (const auto& [name, content] : row.here) folder.write(name, content);
  // Copied into a string because the pointer from getenv may no longer hold once setenv has run.
  // PATH is then replaced, not extended, so that a program looked up by name comes from the tests'
  // folder.
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", TEXTRT_TEST_PROGRAMS, 1);
  ::setenv("FAKE_LIST_STATUS", std::to_string(row.list_status).c_str(), 1);
  ::setenv("FAKE_EXTRACT_STATUS", std::to_string(row.extract_status).c_str(), 1);
  if (!row.member_cap.empty()) ::setenv("TEXTRT_MEMBER_CAP", row.member_cap.c_str(), 1);
  asked.clear();
  const dos::User user{.interactive = row.user != User::none,
                       .allows_overwrite = row.user == User::says_yes ? answer_yes : answer_no};
  // The capture redirects the descriptors themselves, so output of processes started meanwhile is
  // caught as well. Both captures end before the first check, so that failure messages reach the
  // real output.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const AdapterStatus status = dos::run_adapter(fake_row, row.args, dos::Decoding::in_process_where_it_serves, user);
  const std::string said = testing::internal::GetCapturedStdout();
  const std::string complained = testing::internal::GetCapturedStderr();
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("FAKE_LIST_STATUS");
  ::unsetenv("FAKE_EXTRACT_STATUS");
  ::unsetenv("TEXTRT_MEMBER_CAP");
  EXPECT_EQ(joined(said), row.said);
  EXPECT_EQ(complained, row.complained);
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(asked, row.questions);
  Files after = files_in(folder.path());
  // The archive's content is not part of what a case expects. Where none was written, erasing the
  // missing name does nothing.
  after.erase(row.archive_name);
  EXPECT_EQ(after, row.after);  // the work folder gone too
}

INSTANTIATE_TEST_SUITE_P(Cases, AdapterFlow, ::testing::ValuesIn(flow_cases),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names. Other characters are dropped and the row's index
                           // is added: the first row becomes "amemberextracted_0". Inserting a row
                           // therefore renames those after it.
                           std::string name;
                           for (const char c : std::string(info.param.what))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name + "_" + std::to_string(info.index);
                         });

}  // namespace

// The test program acts as the guard the flow starts its archiver through.
int main(int argc, char** argv) {
  // Has to come before InitGoogleTest, which takes its own flags out of argv, and before any test
  // runs: a process started as the guard must do that work alone and end with its status.
  if (dos::is_guard_call(argc, argv)) return dos::guard_main(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
