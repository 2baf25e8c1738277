// Finding a DOS name among host names that differ in case, in a small folder
// (read name by name) and in a large one (where each host name the DOS name
// could have is looked up instead): the same winner either way, by the rule
// of the DOS names module — not hidden first, then the first by byte order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/dos_names.h"

using namespace textrt::dosnames;
using textrt::Code;

namespace {

struct LookupCase {
  const char* dos_name;
  std::vector<std::string> host_names;  // files made; a name ending in '/' is a folder
};

// The winner among the host names that stand for dos_name: one that is not
// hidden before a hidden one, then the first by byte order.
std::string expected_winner(const LookupCase& c) {
  std::vector<std::string> candidates;
  for (std::string name : c.host_names) {
    if (name.back() == '/') name.pop_back();
    if (plain_name(name) == c.dos_name) candidates.push_back(name);
  }
  std::sort(candidates.begin(), candidates.end(), [](const std::string& a, const std::string& b) {
    const bool a_hidden = a.front() == '.';
    const bool b_hidden = b.front() == '.';
    if (a_hidden != b_hidden) return !a_hidden;
    return a < b;
  });
  return candidates.empty() ? std::string{} : candidates.front();
}

const std::vector<LookupCase> lookup_cases = {
    {"AB1.TXT", {"ab1.txt", ".AB1.TXT", "aB1.tXt", "AB1.TXT.BAK", "AB1.TX"}},
    {"AB2.TXT", {".ab2.txt", ".Ab2.txt"}},
    {"AB3.TXT", {"ab3.txt/", "AB3.TXT "}},
    {"A00001.DIZ", {"a00001.diz"}},
    {"A00002.DIZ", {}},
    {"DESC.SDI", {"desc.SDI", "Desc.sdi", ".DESC.SDI"}},
    {"FILE_ID.DIZ", {"file_id.diz", "FILE_ID.diz", ".FILE_ID.DIZ"}},
    {"1234.567", {"1234.567"}},
    {"~$!.#", {".~$!.#"}},
};

void make_case_files(const TempFolder& folder, const std::string& sub, const LookupCase& c) {
  for (const std::string& name : c.host_names) {
    if (name.back() == '/') folder.make_folder(sub + "/" + name);
    else folder.write(sub + "/" + name, name);
  }
}

void expect_winners(const std::string& drive_folder, const char* label) {
  for (const LookupCase& c : lookup_cases) {
    FullName full;
    ASSERT_EQ(expand_name(std::string("D:\\") + c.dos_name, full), Code::none) << c.dos_name;
    Entry entry;
    HostPlace place;
    const std::string winner = expected_winner(c);
    const Code code = find_entry(full, entry, place);
    if (winner.empty()) {
      EXPECT_EQ(code, Code::file_not_found) << label << " " << c.dos_name;
      continue;
    }
    ASSERT_EQ(code, Code::none) << label << " " << c.dos_name;
    EXPECT_EQ(entry.host_name, winner) << label << " " << c.dos_name;
    EXPECT_EQ(place.path(), drive_folder + "/" + winner) << label << " " << c.dos_name;
    EXPECT_EQ(entry.hidden, winner.front() == '.') << label << " " << c.dos_name;
  }
}

}  // namespace

TEST(DosNameLookups, TheSameWinnerInSmallAndLargeFolders) {
  TempFolder folder;
  for (const char* sub : {"small", "large"}) {
    folder.make_folder(sub);
    for (const LookupCase& c : lookup_cases) make_case_files(folder, sub, c);
  }
  // Enough other names that a name of up to nine letters is looked up by
  // its host names rather than found by reading the folder.
  char name[32];
  for (int i = 0; i < 3500; ++i) {
    std::snprintf(name, sizeof name, "large/F%05d.DAT", i);
    folder.write(name, "");
  }
  struct stat large {};
  ASSERT_EQ(::stat(folder.at("large").c_str(), &large), 0);
  ASSERT_GE(large.st_size, 2 * 512 * 64) << "the large folder is too small to be looked up in";
  for (const char* sub : {"small", "large"}) {
    ::setenv("TEXTRT_DRIVES", ("D=" + folder.at(sub)).c_str(), 1);
    init_drives();
    expect_winners(folder.at(sub), sub);
  }
  ::unsetenv("TEXTRT_DRIVES");
  init_drives();
}
