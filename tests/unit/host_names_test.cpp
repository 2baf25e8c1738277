// The host names behind DOS names: host_name_of for files and folders,
// dos_name_of_host for hidden names too, folders reached by their host
// names typed, the host path of the current folder, and the long names a
// folder search gives.
#include "textrt/host_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "eight_three_rows.h"
#include "test_support.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/files.h"
#include "textrt/folders.h"
#include "files_fixture.h"

using namespace textrt;

namespace {

// Gives a test just a fresh folder. The tests named Files use the shared fixture from
// files_fixture instead; GoogleTest wants one fixture class per suite name, so the two are not
// interchangeable.
class HostNames : public ::testing::Test {
 protected:
  TempFolder folder;
};

// Host names behind DOS names, in a folder of the files' set-up.
using files_fixture::bytes;
using files_fixture::Files;

// Two host names that differ only in case compete for one DOS name: DUP.ZIP, already spelled the
// DOS way, keeps it, and dup.zip is reached by an alias. The byte 90 hex is the capital E with
// acute accent in code page 437, so that DOS name finds the lower-case UTF-8 host name without an
// alias.
TEST_F(Files, HostNameOfADosName) {
  folder.write("game.zip", "x");
  folder.write("DUP.ZIP", "x");
  folder.write("dup.zip", "x");
  folder.write("Super Tool 48 v1.2.zip", "x");
  folder.write("caf\xc3\xa9.zip", "x");
  folder.write("PLAIN.TXT", "x");
  folder.make_folder("SUB");
  // The aliases are taken from a search, as the characters after the tilde are not known here.
  const std::string dup_alias = find_first("DUP~*.ZIP").str();
  const std::string super_alias = find_first("SUPER*.ZIP").str();
  ASSERT_FALSE(dup_alias.empty());
  ASSERT_FALSE(super_alias.empty());
  // DOS name: (host name, seen under an alias)
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"GAME.ZIP", "game.zip", false},
      {"game.zip", "game.zip", false},
      {"DUP.ZIP", "DUP.ZIP", false},
      {dup_alias, "dup.zip", true},
      {super_alias, "Super Tool 48 v1.2.zip", true},
      {"CAF\x90.ZIP", "caf\xc3\xa9.zip", false},
      {"PLAIN.TXT", "PLAIN.TXT", false},
  };
  // A difference in case alone does not count as an alias: GAME.ZIP leads to game.zip with the
  // flag false.
  for (const auto& [dos, host, alias] : cases) {
    const HostName found = host_name_of(bytes(dos));
    EXPECT_EQ(found.name, host) << dos;
    EXPECT_EQ(found.seen_under_alias, alias) << dos;
  }
  // A well-formed name that matches nothing is file not found, while a wildcard is no name at all
  // and fails as a bad one.
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("MISSING.ZIP")); }), Code::file_not_found);
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("*.ZIP")); }), Code::bad_file_name);
  // A folder answers as a file does.
  EXPECT_EQ(host_name_of("SUB").name, "SUB");
  EXPECT_FALSE(host_name_of("SUB").seen_under_alias);
}

// The reverse of host_name_of. It compares host names exactly, case included, and answers with an
// empty name where nothing fits, so a missing entry or a path with a folder in it is no failure.
TEST_F(Files, DosNameOfAHostName) {
  folder.write("Super Tool 48 v1.2.diz", "x");
  folder.write("GAME.DIZ", "x");
  folder.write("dup.diz", "x");
  folder.write("DUP.DIZ", "x");
  // host name: (the DOS name it is seen under; empty: none)
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GAME.DIZ", "GAME.DIZ"},
      {"game.diz", ""},  // not that host name
      {"DUP.DIZ", "DUP.DIZ"},
      {"Missing one.diz", ""},
      {"", ""},
      {"../GAME.DIZ", ""},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(dos_name_of_host(host).str(), dos) << host;
  const std::string super = dos_name_of_host("Super Tool 48 v1.2.diz").str();
  EXPECT_EQ(super.substr(0, 6), "SUPER~");
  // The way back must end at the same host name, which proves that the alias belongs to this file
  // and does not merely look right.
  EXPECT_EQ(host_name_of(bytes(super)).name, "Super Tool 48 v1.2.diz");
  const std::string dup = dos_name_of_host("dup.diz").str();
  EXPECT_EQ(dup.substr(0, 4), "DUP~");
  EXPECT_EQ(host_name_of(bytes(dup)).name, "dup.diz");
  // A host name whose first alias is another file's plain name is seen
  // under its next one.
  const std::string crowded = "Crowded tool.diz";
  // This file's real name is the very text that the long name would get as its first alias, number
  // 0. The long name has to move on to number 1.
  folder.write(dosnames::alias_of(crowded, 0), "x");
  folder.write(crowded, "x");
  const std::string next = dos_name_of_host(crowded).str();
  EXPECT_EQ(next, dosnames::alias_of(crowded, 1));
  EXPECT_EQ(host_name_of(bytes(next)).name, crowded);
  // The file with the plain name keeps it; only the long name gives way.
  EXPECT_EQ(dos_name_of_host(dosnames::alias_of(crowded, 0)).str(), dosnames::alias_of(crowded, 0));
}

// The first argument is a DOS name and the second the exact host name to give, kept with its case
// and spaces.
TEST_F(Files, RenameToAHostName) {
  folder.write("DM~NEW", "new");
  rename_to_host_name("DM~NEW", "Super Tool 48 v1.2.diz");
  EXPECT_EQ(folder.read("Super Tool 48 v1.2.diz"), "new");
  EXPECT_FALSE(folder.exists("DM~NEW"));
  // The successful rename used up the first file, so a new one is written for the cases to try.
  folder.write("DM~NEW", "again");
  folder.write("taken.diz", "old");
  // host name: (its code)
  const std::vector<std::pair<std::string, Code>> cases = {
      {"taken.diz", Code::file_already_exists}, {"Super Tool 48 v1.2.diz", Code::file_already_exists}, {"", Code::bad_file_name}, {"a/b.diz", Code::bad_file_name}, {".hidden", Code::bad_file_name},
      {"..", Code::bad_file_name}, {std::string("nul\0.diz", 8), Code::bad_file_name}, {"bad \xff utf8.diz", Code::bad_file_name},
      {"surrogate \xed\xa0\x80.diz", Code::bad_file_name},
  };
  for (const auto& [host, code] : cases) {
    EXPECT_EQ(code_of([&] { rename_to_host_name("DM~NEW", host); }), code) << host;
  }
  // After the refusals, both the file in the way and the source still have their contents.
  EXPECT_EQ(folder.read("taken.diz"), "old");
  EXPECT_EQ(folder.read("DM~NEW"), "again");
  EXPECT_EQ(code_of([] { rename_to_host_name("MISSING", "x.diz"); }), Code::file_not_found);
  // UTF-8 names are taken as they are.
  rename_to_host_name("DM~NEW", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.diz");
  EXPECT_EQ(folder.read("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.diz"), "again");
}

// The leading dot is left out before the name is measured: quendar.txt then fits and is shown
// plainly, but gitignore has nine characters and needs an alias. The dot entries and a missing
// file give an empty name.
TEST_F(HostNames, HiddenHostNamesHaveTheirDosNames) {
  folder.write(".gitignore", "x");
  folder.write(".quendar.txt", "x");
  folder.write(".config.d", "x");
  folder.make_folder(".cache");
  // host name: the DOS name it is seen under
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".gitignore", dosnames::alias_of(".gitignore", 0)},
      {".quendar.txt", "QUENDAR.TXT"},
      {".config.d", "CONFIG.D"},
      {".cache", "CACHE"},
      {".", ""},
      {"..", ""},
      {".missing", ""},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(dos_name_of_host(host).str(), dos) << host;
  EXPECT_EQ(dos_name_of_host(".gitignore").str().substr(0, 6), "GITIG~");
  // And back.
  EXPECT_EQ(host_name_of(dos_name_of_host(".gitignore")).name, ".gitignore");
}

// Without its dot the hidden name would be the same DOS name as its neighbour's. The visible file
// keeps the plain name, and the hidden one takes an alias made from its host name with the dot.
TEST_F(HostNames, AHiddenNameBesideItsVisibleTwinIsSeenUnderAnAlias) {
  folder.write("quendar.txt", "visible");
  folder.write(".quendar.txt", "hidden");
  EXPECT_EQ(dos_name_of_host("quendar.txt").str(), "QUENDAR.TXT");
  const std::string hidden = dos_name_of_host(".quendar.txt").str();
  EXPECT_EQ(hidden, dosnames::alias_of(".quendar.txt", 0));
  EXPECT_EQ(host_name_of(hidden).name, ".quendar.txt");
}

TEST_F(HostNames, FoldersAnswerAsFilesDo) {
  folder.make_folder("Long Folder Name");
  folder.make_folder("games");
  folder.write("Long Folder Name/inner.txt", "in");
  const std::string alias = dos_name_of_host("Long Folder Name").str();
  // The first table row is built from this alias, so a wrong one stops the test before the table
  // is used.
  ASSERT_EQ(alias, dosnames::alias_of("Long Folder Name", 0));
  // DOS name: host name, seen under an alias, shown
  struct Case {
    std::string dos;
    std::string host;
    bool alias;
  };
  const Case cases[] = {
      {alias, "Long Folder Name", true},
      {"GAMES", "games", false},
      {"Long Folder Name", "Long Folder Name", true},  // typed by its host name
      {"long folder name", "Long Folder Name", true},
  };
  // The flag tells how the folder is seen in DOS and not what was typed, so it is true even when
  // the long host name itself is given. Typing it in another case still gives the name as it
  // stands on disk.
  for (const Case& c : cases) {
    const HostName found = host_name_of(c.dos);
    EXPECT_EQ(found.name, c.host) << c.dos;
    EXPECT_EQ(found.seen_under_alias, c.alias) << c.dos;
    EXPECT_EQ(found.shown.str(), c.host) << c.dos;
  }
  // The other folder calls take a folder typed by its host name too.
  EXPECT_EQ(file_entry("Long Folder Name").name.str(), alias);
  EXPECT_EQ(file_entry("Long Folder Name").host_name, "Long Folder Name");
  folder.make_folder("Empty Folder Too");
  remove_folder("Empty Folder Too");
  EXPECT_FALSE(folder.exists("Empty Folder Too"));
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("NOSUCH")); }), Code::file_not_found);
  // A closing backslash is refused here, though a search accepts one and lists the folder.
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("GAMES\\")); }), Code::bad_file_name);
}

// The current folder has two forms: current_folder gives the DOS path, with the alias in place of
// the long name, and current_host_folder gives the real path on the host.
TEST_F(HostNames, AFolderTypedByItsHostNameIsChangedTo) {
  folder.make_folder("Long Folder Name");
  folder.write("Long Folder Name/inner.txt", "in");
  const std::string alias = dos_name_of_host("Long Folder Name").str();
  change_folder("Long Folder Name");
  EXPECT_EQ(current_folder().str(), "C:\\" + alias);
  EXPECT_EQ(current_host_folder(), folder.path() + "/Long Folder Name");
  // Opened by a bare name, so it is found only if file calls start from the folder just changed
  // to.
  open_input("INNER.TXT", 1);
  EXPECT_EQ(read_line(1).str(), "in");
  close_file(1);
  change_folder("..");
  EXPECT_EQ(current_host_folder(), folder.path());
  EXPECT_EQ(current_host_folder("C:"), folder.path());
  // Q has the form of a drive but is not there; CD is no drive letter, which is a different
  // failure.
  EXPECT_EQ(code_of([] { static_cast<void>(current_host_folder("Q")); }), Code::device_unavailable);
  EXPECT_EQ(code_of([] { static_cast<void>(current_host_folder("CD")); }), Code::illegal_function_call);
}

TEST_F(HostNames, TheCurrentHostFolderOfAFolderThatWentAway) {
  folder.make_folder("gone");
  change_folder("GONE");
  // Removed through the standard library, because remove_folder refuses the current folder. The
  // drive still has GONE as its folder, and the loss is noticed only when the host path is asked
  // for.
  std::filesystem::remove(folder.at("gone"));
  EXPECT_EQ(code_of([] { static_cast<void>(current_host_folder()); }), Code::path_not_found);
}

// A long name is the host name turned into screen bytes. The accented e becomes 82 hex, its place
// in code page 437, and what cannot be shown becomes a question mark, one for each character: the
// two Japanese characters take six bytes but give two marks. A stray byte and a line break give
// one each.
TEST_F(HostNames, ASearchGivesEachEntrysLongName) {
  folder.write("Super Tool 48 v1.2.zip", "x");
  folder.write("caf\xc3\xa9.txt", "x");
  folder.write("\xe6\x97\xa5\xe6\x9c\xac.txt", "x");   // 日本.txt
  // The literal is split because a hex escape takes in as many hex digits as follow, and the b of
  // byte would become part of it.
  folder.write("bad\xff" "byte.txt", "x");
  folder.write("line\nbreak.txt", "x");
  folder.write("PLAIN.TXT", "x");
  folder.make_folder("My Documents");
  // host name: its long name for the screen
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Super Tool 48 v1.2.zip", "Super Tool 48 v1.2.zip"},
      {"caf\xc3\xa9.txt", "caf\x82.txt"},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "??.txt"},
      {"bad\xff" "byte.txt", "bad?byte.txt"},
      {"line\nbreak.txt", "line?break.txt"},
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"My Documents", "My Documents"},
  };
  std::vector<std::pair<std::string, std::string>> found;
  for (FolderEntry e = find_entry_first("*.*", attribute_folder); !e.name.empty(); e = find_entry_next()) {
    found.emplace_back(e.host_name, e.long_name.str());
    // A search and a direct question about the same host name must agree on the DOS name.
    EXPECT_EQ(dos_name_of_host(e.host_name).str(), e.name.str()) << e.host_name;
  }
  // Both lists are sorted, so this test checks which entries come back and not their order.
  std::sort(found.begin(), found.end());
  std::vector<std::pair<std::string, std::string>> wanted = expected;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(found, wanted);
  EXPECT_EQ(file_entry("PLAIN.TXT").host_name, "PLAIN.TXT");
}

// Below the root a search gives the two dot entries even in an empty folder, each with itself as
// host name. They come in this order, as nothing is sorted here. dos_name_of_host has no answer
// for them, so the agreement checked in the search at the root would not hold for these two.
TEST_F(HostNames, DotEntriesHaveThemselvesAsLongNames) {
  folder.make_folder("sub");
  change_folder("SUB");
  std::vector<std::pair<std::string, std::string>> found;
  for (FolderEntry e = find_entry_first("*.*", attribute_folder); !e.name.empty(); e = find_entry_next()) {
    found.emplace_back(e.name.str(), e.host_name);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {{".", "."}, {"..", ".."}};
  EXPECT_EQ(found, expected);
}


}  // namespace

// A program asks whether a text is a DOS name by the one 8.3 rule.
TEST(IsDosName, IsTheRuleOf83Names) {
  // The rule looks at the text alone, so no folder is set up. The message names the row, as one
  // loop covers the whole table.
  for (const EightThreeRow& row : eight_three_rows) EXPECT_EQ(is_dos_name(Text(row.name)), row.valid) << row.name;
}
