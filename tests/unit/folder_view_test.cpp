// Which DOS name each host name of a folder is seen under: twins, plain
// names that an alias would equal, colliding first hashes, what additions
// leave every name where it was; and that a lookup by DOS name, in a list
// of names and in a real folder small or large, finds what the listing shows.
#include "textrt/dosnames/folder_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_watch.h"
#include "textrt/probe/folder_watch_probe.h"
#include "textrt/dosnames/name_lookup.h"
#include "textrt/system/dos_text.h"

using namespace textrt::dosnames;
using textrt::probe::keep_folders;
using textrt::probe::kept_folder_count;
using textrt::Code;

namespace {

std::vector<std::string_view> views_of(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

std::map<std::string, std::string> dos_names_of(const std::vector<std::string>& host_names) {
  std::map<std::string, std::string> seen;  // host name, DOS name
  for (const SeenName& s : seen_names(views_of(host_names))) seen[s.host_name] = s.dos_name;
  return seen;
}

// Two host names of one prefix and extension whose first aliases are the
// same, found by trying names in turn.
std::pair<std::string, std::string> colliding_pair(const std::string& stem, const std::string& extension) {
  std::map<std::string, std::string> first_by_alias;
  for (int i = 0;; ++i) {
    const std::string name = stem + std::to_string(i) + extension;
    auto [it, inserted] = first_by_alias.try_emplace(alias_of(name, 0), name);
    if (!inserted) return {it->second, name};
  }
}

}  // namespace

TEST(FolderView, TwinsOfOnePlainNameTheCapitalsOneIsPlainTheOthersAliased) {
  struct Row {
    std::vector<std::string> host_names;
    std::string plain_one;  // the host name seen as the plain name
    std::string plain;
  };
  const Row table[] = {
      {{"dup.zip", "DUP.ZIP"}, "DUP.ZIP", "DUP.ZIP"},
      {{"dup.zip", "Dup.zip"}, "Dup.zip", "DUP.ZIP"},                      // first by byte order
      {{"dup.zip", ".DUP.ZIP"}, "dup.zip", "DUP.ZIP"},                     // not hidden first
      {{".dup.zip", ".Dup.ZIP"}, ".Dup.ZIP", "DUP.ZIP"},
      {{"caf\xc3\xa9.zip", "CAF\xc3\x89.ZIP", "Caf\xc3\xa9.zip"}, "CAF\xc3\x89.ZIP", "CAF\x90.ZIP"},
      {{"\xc3\xbc" "ber", "\xc3\x9c" "ber"}, "\xc3\x9c" "ber", "\x9a" "BER"},  // Über before über
  };
  for (const Row& row : table) {
    const auto seen = dos_names_of(row.host_names);
    ASSERT_EQ(seen.size(), row.host_names.size()) << row.plain_one;
    for (const std::string& host : row.host_names) {
      if (host == row.plain_one) {
        EXPECT_EQ(seen.at(host), row.plain) << host;
      } else {
        EXPECT_EQ(seen.at(host), alias_of(host, 0)) << host;  // the twin is still seen
      }
    }
  }
}

TEST(FolderView, AnAliasThatIsTakenMovesToTheNextAttempt) {
  const auto [first, second] = colliding_pair("collide-", ".zip");
  ASSERT_EQ(alias_of(first, 0), alias_of(second, 0));
  const std::string earlier = std::min(first, second);
  const std::string later = std::max(first, second);
  struct Row {
    const char* why;
    std::vector<std::string> host_names;
    std::string host;
    std::string dos_name;
  };
  const Row table[] = {
      {"a plain name equal to the first alias", {"my-cool-game-v1.2.zip", "MY-CO~38.ZIP"}, "my-cool-game-v1.2.zip",
       "MY-CO~60.ZIP"},
      {"the plain name keeps its name", {"my-cool-game-v1.2.zip", "MY-CO~38.ZIP"}, "MY-CO~38.ZIP", "MY-CO~38.ZIP"},
      {"the plain name in small letters too", {"my-cool-game-v1.2.zip", "my-co~38.zip"}, "my-cool-game-v1.2.zip",
       "MY-CO~60.ZIP"},
      {"first hashes colliding: the earlier name by byte order keeps its first", {later, earlier}, earlier,
       alias_of(earlier, 0)},
      {"and the later one takes its second", {later, earlier}, later, alias_of(later, 1)},
  };
  for (const Row& row : table) {
    EXPECT_EQ(dos_names_of(row.host_names).at(row.host), row.dos_name) << row.why;
    EXPECT_EQ(host_name_seen_as(views_of(row.host_names), row.dos_name), row.host) << row.why;
  }
}

// A description named after an alias must name the same archive on every
// later run: which additions to a folder leave every name where it was.
TEST(FolderView, AdditionsLeaveTheNamesWhereTheyWere) {
  const std::vector<std::string> folder = {
      "my-cool-game-v1.2.zip", "doom_wads_collection.zip", "Super Tool 2000.zip", "a.b.c.zip",
      "lower-tools-v3.arj",    "disk utils 2.arj",         "amiga-demo-1993.lzh", "dup.zip",
      "DUP.ZIP",               "readme.txt",
  };
  const auto before = dos_names_of(folder);
  // A name of the same prefix and extension, before my-cool-game-v1.2.zip in
  // byte order, whose first alias is that name's first alias.
  std::string taker;
  for (int i = 0; taker.empty(); ++i) {
    const std::string name = "my-cool-" + std::to_string(i) + ".zip";
    if (name < "my-cool-game-v1.2.zip" && alias_of(name, 0) == before.at("my-cool-game-v1.2.zip")) taker = name;
  }
  struct Row {
    const char* addition;
    std::vector<std::string> names;
    bool names_stay;
  };
  const Row table[] = {
      {"more long names", {"zzz-new-archive-2024.zip", "another long name.arj", "new-demo.lzh"}, true},
      {"names of the same prefix after them", {"my-cool-game-v2.0.zip", "super tool 3000.zip"}, true},
      {"names of the same prefix before them, other first aliases", {"my-cool-demo.zip", "Super Tool 1999.zip"}, true},
      {"plain names", {"NEW.ZIP", "readme2.txt", "MY-CO~99.ZIP"}, true},
      {"the descriptions named after the aliases", {"MY-CO~38.DIZ", "SUPER~LV.DIZ", "DUP~Z1.DIZ"}, true},
      {"a plain name equal to an alias", {"MY-CO~38.ZIP"}, false},
      {"a name before it whose first alias is the same", {taker}, false},
  };
  for (const Row& row : table) {
    std::vector<std::string> grown = folder;
    grown.insert(grown.end(), row.names.begin(), row.names.end());
    const auto after = dos_names_of(grown);
    bool all_stay = true;
    for (const auto& [host, dos] : before) all_stay = all_stay && after.at(host) == dos;
    EXPECT_EQ(all_stay, row.names_stay) << row.addition;
  }
}

TEST(FolderView, NoTwoNamesOfAFolderAreSeenAlike) {
  std::vector<std::string> names;
  // Many names of one prefix and extension, so that first aliases collide.
  for (int i = 0; i < 600; ++i) names.push_back("photo-of-the-day-" + std::to_string(i) + ".jpeg");
  for (int i = 0; i < 50; ++i) names.push_back("PHOTO~" + std::string(1, "0123456789"[i % 10]) +
                                               std::string(1, "ABCDE"[i / 10]) + ".JPE");
  const std::vector<SeenName> seen = seen_names(views_of(names));
  EXPECT_EQ(seen.size(), names.size());
  std::map<std::string, std::string> owner;
  for (const SeenName& s : seen) {
    EXPECT_TRUE(owner.emplace(s.dos_name, s.host_name).second) << s.dos_name << " twice";
    EXPECT_EQ(host_name_seen_as(views_of(names), s.dos_name), s.host_name) << s.dos_name;
  }
}

TEST(FolderView, ANameNoDosNameCanBeReachesTheHostNameSpelledSo) {
  const std::vector<std::string> names = {"a b.txt", "my notes.txt", "A B.ZIP"};
  const std::pair<const char*, const char*> table[] = {
      {"A B.TXT", "a b.txt"}, {"MY NOTES.TXT", "my notes.txt"}, {"A B.ZIP", "A B.ZIP"}, {"A  B.TXT", ""},
  };
  for (const auto& [dos, host] : table) EXPECT_EQ(host_name_seen_as(views_of(names), dos), host) << dos;
}

// "." and ".." would have the alias prefix "_" and no extension: a name of
// no name characters, after them in byte order, whose first alias is the one
// "." would have, keeps it.
TEST(FolderView, DotAndDotDotAreNoNamesOfTheFolder) {
  const std::string dot_alias = alias_of(".", 0);
  std::string name;
  for (unsigned i = 0; name.empty(); ++i) {
    std::string candidate = "=";  // after "." and ".." in byte order, and no name character
    for (unsigned n = i; n > 0; n /= 6) candidate += "+,;=[]"[n % 6];
    if (alias_of(candidate, 0) == dot_alias) name = candidate;
  }
  const std::vector<std::string> names = {".", "..", name};
  EXPECT_EQ(dos_names_of(names).size(), 1u);
  EXPECT_EQ(dos_names_of(names).at(name), dot_alias);
  EXPECT_EQ(host_name_seen_as(views_of(names), dot_alias), name);
}

// The same names in a small folder (read whole) and in a large one (where a
// name that is no alias is looked up by its spellings), answered by the
// lookup production makes, with the folder's names kept and without: every
// name the listing shows leads back to its host name.
TEST(NameLookup, LookupsInAFolderFindWhatTheListingShows) {
  TempFolder folder;
  std::vector<std::string> names = {
      "my-cool-game-v1.2.zip", "MY-CO~38.ZIP", "dup.zip", "DUP.ZIP", ".dup.zip", "caf\xc3\xa9.zip",
      "Super Tool 2000.zip", ".gitignore", "a b.txt", "\xe6\x97\xa5.txt", "bad\xff.txt", "README",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip", "-rf.txt", "--help me.zip",
  };
  const auto [first, second] = colliding_pair("same-", ".arj");
  names.push_back(first);
  names.push_back(second);
  std::mt19937 random(7);
  for (const char* sub : {"small", "large"}) {
    folder.make_folder(sub);
    for (const std::string& name : names) folder.write(std::string(sub) + "/" + name, "");
  }
  char filler[40];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(filler, sizeof filler, "large/filler file %05u.dat", static_cast<unsigned>(random()) % 100000);
    folder.write(filler, "");
    std::snprintf(filler, sizeof filler, "large/F%05d.DAT", i);
    folder.write(filler, "");
  }
  for (const bool kept : {true, false})
  for (const char* sub : {"small", "large"}) {
    SCOPED_TRACE(kept ? "kept" : "not kept");
    keep_folders(kept);
    const Descriptor fd(::open(folder.at(sub).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    FolderNames host_names;
    ASSERT_EQ(host_names.read(fd.get()), Code::none);
    for (const SeenName& s : seen_names(host_names.names())) {
      if (s.host_name.starts_with("filler") || s.host_name.starts_with("F0")) continue;
      std::string found;
      ASSERT_EQ(find_host_name(fd.get(), s.dos_name, found), Code::none);
      EXPECT_EQ(found, s.host_name) << sub << " " << s.dos_name;
      // In small letters, as a user types it.
      std::string small = s.dos_name;
      for (char& c : small) c = static_cast<char>(textrt::system::small_of(static_cast<unsigned char>(c)));
      ASSERT_EQ(find_host_name(fd.get(), textrt::system::in_capitals(small), found), Code::none);
      EXPECT_EQ(found, s.host_name) << sub << " " << small;
    }
    std::string missing;
    ASSERT_EQ(find_host_name(fd.get(), "NOSUCH~ZZ.ZIP", missing), Code::none);
    EXPECT_EQ(missing, "");
    ASSERT_EQ(find_host_name(fd.get(), "NOSUCH.ZIP", missing), Code::none);
    EXPECT_EQ(missing, "");
    EXPECT_EQ(kept_folder_count() != 0, kept);
  }
  keep_folders(true);
}
