/*
 * Runs the DOS folder calls against a real temporary host folder that stands as drive C. A test
 * lays out files on the host side through its folder object, makes calls with DOS names, then
 * compares the names, entries or failure codes that come back and often looks at the host folder
 * again. Two pieces of library state run through the tests: the search that find_entry_first
 * starts and find_entry_next carries on, and the current folder of the drive, from which relative
 * names are resolved. Steps inside a test therefore depend on their order.
 */
#include "textrt/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/files.h"
#include "textrt/dosnames/drives.h"

using namespace textrt;

namespace {

// Each test works in a fresh folder that is drive C:, every drive at its root.
class Folders : public ::testing::Test {
 protected:
  // The names a search gives, first to last.
  static std::vector<std::string> names_of(const Text& pattern, Int16 attributes) {
    // The end of a search is an entry with an empty name, not a failure. find_entry_next takes no
    // argument and goes on from the last find_entry_first, so calling this helper ends a search
    // the test had under way.
    std::vector<std::string> names;
    for (FolderEntry e = find_entry_first(pattern, attributes); !e.name.empty(); e = find_entry_next()) {
      names.push_back(e.name.str());
    }
    return names;
  }
  // Sets a host file's time from local calendar values. ASSERT_EQ returns from this helper alone,
  // so after a failure here the test itself still goes on.
  static void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so July 1994 is stored as 94 and 6.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value leaves it to mktime to work out whether summer time held on that date; a
    // fixed 0 could move the hour by one.
    parts.tm_isdst = -1;
    // The first element is the access time and the second the modification time, both in whole
    // seconds.
    const timeval times[2] = {{std::mktime(&parts), 0}, {std::mktime(&parts), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  }

  TempFolder folder;
};

// The named pipe is in none of the expected lists, not even under attribute 0xFF.
TEST_F(Folders, SearchShowsWhatTheAttributesAskFor) {
  folder.write("game.zip", "12345");
  folder.write(".hidden", "h");
  folder.write("readme.txt", "r");
  folder.make_folder("docs");
  folder.make_folder("docs/old");
  folder.write("docs/a.txt", "a");
  ::mkfifo(folder.at("pipe").c_str(), 0644);
  // The attributes add kinds to the plain files and do not replace them: attribute_folder gives
  // DOCS and still GAME.ZIP. The order follows host names, so HIDDEN comes before GAME.ZIP because
  // its host name starts with a dot.
  struct Case {
    const char* pattern;
    Int16 attributes;
    std::vector<std::string> names;
  };
  // An empty pattern or a closing backslash means the whole folder. A star without an extension
  // matches only names that have none, so A.TXT drops out while the dot entries and OLD stay. The
  // root has no dot entries, as the search through docs\.. shows, and a missing folder gives an
  // empty list instead of a failure.
  const Case cases[] = {
      {"*.*", 0, {"GAME.ZIP", "README.TXT"}},
      {"", 0, {"GAME.ZIP", "README.TXT"}},
      // A hidden host name is seen without its dot.
      {"*.*", attribute_hidden, {"HIDDEN", "GAME.ZIP", "README.TXT"}},
      {"*.*", attribute_folder, {"DOCS", "GAME.ZIP", "README.TXT"}},
      {"*.ZIP", attribute_folder, {"GAME.ZIP"}},
      {"docs\\*.*", 0, {"A.TXT"}},
      {"DOCS\\", attribute_folder, {".", "..", "A.TXT", "OLD"}},
      {"docs\\*", attribute_folder, {".", "..", "OLD"}},
      {"docs\\..", attribute_folder, {"DOCS", "GAME.ZIP", "README.TXT"}},
      {"nothere\\*.*", attribute_folder, {}},
      {"*.bak", 0xFF, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_of(c.pattern, c.attributes), c.names) << c.pattern << " " << c.attributes;
  }
}

// DOS file times have steps of two seconds, so an odd second is rounded down: 37 is shown as 36,
// and 59 as 58 without moving into the next minute. The size of 70000 does not fit in 16 bits.
TEST_F(Folders, AnEntryHoldsSizeDateTimeAndAttributes) {
  folder.write("game.zip", std::string(70000, 'g'));
  set_mtime(folder.at("game.zip"), 1994, 7, 3, 14, 25, 37);
  folder.write("locked.txt", "x");
  ::chmod(folder.at("locked.txt").c_str(), 0444);
  folder.make_folder("docs");
  set_mtime(folder.at("docs"), 2001, 12, 31, 23, 59, 59);
  folder.write("Long Name Here.txt", "1");

  const FolderEntry game = file_entry("game.zip");
  EXPECT_EQ(game.name.str(), "GAME.ZIP");
  EXPECT_EQ(game.size, 70000);
  EXPECT_EQ(game.attributes, attribute_archive);
  EXPECT_EQ((std::vector<int>{game.year, game.month, game.day, game.hour, game.minute, game.second}),
            (std::vector<int>{1994, 7, 3, 14, 25, 36}));

  // The read-only attribute comes from the missing write permission and is added to the archive
  // attribute a plain file has.
  EXPECT_EQ(file_entry("LOCKED.TXT").attributes, attribute_read_only | attribute_archive);
  const FolderEntry docs = file_entry("docs");
  EXPECT_EQ(docs.attributes, attribute_folder);
  EXPECT_EQ(docs.size, 0);
  EXPECT_EQ(docs.year, 2001);
  EXPECT_EQ(docs.second, 58);

  // An alias reaches its host file; the search gives the alias.
  const FolderEntry aliased = find_entry_first("LONGN~*.TXT");
  // Stops here when the alias was not found, since the next line would ask for an entry with an
  // empty name.
  ASSERT_FALSE(aliased.name.empty());
  EXPECT_EQ(file_entry(aliased.name).size, 1);
}

// DOS dates begin on 1 January 1980. An earlier time is replaced as a whole, so month, day and
// clock time of 1975 are lost too and not just the year.
TEST_F(Folders, AnOldFileShowsTheFirstDosDate) {
  folder.write("old.txt", "x");
  set_mtime(folder.at("old.txt"), 1975, 5, 5, 5, 5, 5);
  const FolderEntry old = file_entry("OLD.TXT");
  EXPECT_EQ((std::vector<int>{old.year, old.month, old.day, old.hour, old.minute, old.second}),
            (std::vector<int>{1980, 1, 1, 0, 0, 0}));
}

// Asking on after the end keeps giving an empty entry, and so does asking after a first search
// that found nothing.
TEST_F(Folders, NextAfterTheLastEntryGivesNone) {
  folder.write("one.txt", "1");
  EXPECT_EQ(find_entry_first("*.*").name.str(), "ONE.TXT");
  EXPECT_TRUE(find_entry_next().name.empty());
  EXPECT_TRUE(find_entry_next().name.empty());
  EXPECT_TRUE(find_entry_first("*.none").name.empty());
  EXPECT_TRUE(find_entry_next().name.empty());
}

// One long run in which each step builds on the folder left current by the one before, so steps
// cannot be moved on their own.
TEST_F(Folders, MakeChangeAndRemove) {
  make_folder("games");
  EXPECT_TRUE(folder.exists("GAMES"));
  EXPECT_EQ(current_folder().str(), "C:\\");
  change_folder("GAMES");
  EXPECT_EQ(current_folder().str(), "C:\\GAMES");
  EXPECT_EQ(current_folder("c:").str(), "C:\\GAMES");
  // Relative names start in the current folder.
  make_folder("dos");
  EXPECT_TRUE(folder.exists("GAMES/DOS"));
  open_output("FILE.TXT", 1);
  write_line(1, "here");
  close_file(1);
  EXPECT_EQ(folder.read("GAMES/FILE.TXT"), "here\r\n");
  // The folder DOS is there as well and would sort first; it is missing because the default
  // attributes do not ask for folders.
  EXPECT_EQ(find_entry_first("*.*").name.str(), "FILE.TXT");
  change_folder("DOS");
  EXPECT_EQ(current_folder().str(), "C:\\GAMES\\DOS");
  change_folder("..");
  EXPECT_EQ(current_folder().str(), "C:\\GAMES");
  // Possible only after the change to the folder above, as the current folder cannot be removed.
  remove_folder("DOS");
  EXPECT_FALSE(folder.exists("GAMES/DOS"));
  change_folder("\\");
  EXPECT_EQ(current_folder().str(), "C:\\");
  // The file has to go first: a folder that still holds something is refused.
  delete_file("GAMES\\FILE.TXT");
  remove_folder("GAMES");
  EXPECT_FALSE(folder.exists("GAMES"));
}

TEST_F(Folders, FailuresOfTheFolderCalls) {
  folder.write("file.txt", "x");
  folder.make_folder("full");
  folder.write("full/in.txt", "x");
  folder.make_folder("empty");
  struct Case {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  // Each call must fail and change nothing, so the cases share one set-up and the current folder
  // stays the root, which names such as .. rely on. A file in the way is an access error when
  // making a folder, but path not found when removing or changing to one.
  const Case cases[] = {
      {"make: exists as a folder", [] { make_folder("FULL"); }, Code::path_file_access_error},
      {"make: exists as a file", [] { make_folder("file.txt"); }, Code::path_file_access_error},
      {"make: folder above missing", [] { make_folder("none\\new"); }, Code::path_not_found},
      {"make: wildcard", [] { make_folder("new*"); }, Code::bad_file_name},
      {"make: bad character", [] { make_folder("a+b"); }, Code::bad_file_name},
      {"make: no drive", [] { make_folder("Q:\\new"); }, Code::device_unavailable},
      {"make: the root", [] { make_folder("\\"); }, Code::path_file_access_error},
      {"remove: not empty", [] { remove_folder("full"); }, Code::path_file_access_error},
      {"remove: missing", [] { remove_folder("none"); }, Code::path_not_found},
      {"remove: a file", [] { remove_folder("file.txt"); }, Code::path_not_found},
      {"remove: the root", [] { remove_folder("\\"); }, Code::path_file_access_error},
      {"remove: above the root", [] { remove_folder(".."); }, Code::path_not_found},
      {"change: missing", [] { change_folder("none"); }, Code::path_not_found},
      {"change: a file", [] { change_folder("file.txt"); }, Code::path_not_found},
      {"change: above the root", [] { change_folder("\\.."); }, Code::path_not_found},
      {"change: no drive", [] { change_folder("Q:\\"); }, Code::device_unavailable},
      {"current: no drive", [] { (void)current_folder("Q"); }, Code::device_unavailable},
      {"current: no letter", [] { (void)current_folder("1:"); }, Code::illegal_function_call},
      {"current: too long", [] { (void)current_folder("C:\\"); }, Code::illegal_function_call},
      {"entry: missing", [] { (void)file_entry("none.txt"); }, Code::file_not_found},
      {"entry: folder missing", [] { (void)file_entry("none\\a.txt"); }, Code::path_not_found},
      {"entry: wildcard", [] { (void)file_entry("*.txt"); }, Code::bad_file_name},
      {"first: bad character", [] { (void)find_entry_first("a|b"); }, Code::bad_file_name},
      {"first: no drive", [] { (void)find_entry_first("Q:*.*"); }, Code::device_unavailable},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.call), c.code) << c.what;
  EXPECT_TRUE(folder.exists("empty"));
  EXPECT_TRUE(folder.exists("full/in.txt"));
}

TEST_F(Folders, CurrentFoldersAreHandedToTheProgramsStarted) {
  folder.make_folder("GAMES/DOS");
  EXPECT_EQ(dosnames::current_folders_variable(), "") << "every drive at its root";
  change_folder("games\\dos");
  EXPECT_EQ(dosnames::current_folders_variable(), "TEXTRT_CURRENT_FOLDERS=C:\\GAMES\\DOS");
  // What a started program takes, and what it passes over.
  struct Case {
    const char* value;
    std::vector<std::string> c_folder;
  };
  // An entry that cannot be used is passed over by itself: after the missing drive Q, the C entry
  // still counts. Lower case, dot-dot steps, slashes, a missing backslash after the colon and a
  // name of 13 characters leave C at its root.
  const Case cases[] = {
      {"C:\\GAMES\\DOS", {"GAMES", "DOS"}},
      {"Q:\\GAMES;C:\\GAMES", {"GAMES"}},
      {"C:\\games", {}},
      {"C:\\GAMES\\..\\..", {}},
      {"C:\\A/B", {}},
      {"C:GAMES", {}},
      {"C:\\", {}},
      {"C:\\THIRTEENCHARS", {}},
  };
  for (const Case& c : cases) {
    ::setenv("TEXTRT_CURRENT_FOLDERS", c.value, 1);
    // Reads the variable afresh and drops the folder of the case before: the third case expects
    // the root right after the second had set GAMES.
    dosnames::init_drives();
    EXPECT_EQ(dosnames::current_directory('C'), c.c_folder) << c.value;
  }
  ::unsetenv("TEXTRT_CURRENT_FOLDERS");
  // The environment belongs to the whole process, so the variable is removed and the drives are
  // set up again, which puts C back at its root.
  dosnames::init_drives();
  EXPECT_EQ(current_folder().str(), "C:\\");
}

TEST_F(Folders, TheCurrentFolderIsNotRemoved) {
  folder.make_folder("WORK");
  change_folder("WORK");
  // WORK is empty, so the refusal comes from its being current, even though it is named from the
  // root.
  EXPECT_EQ(code_of([] { remove_folder("\\WORK"); }), Code::path_file_access_error);
  EXPECT_TRUE(folder.exists("WORK"));
}

}  // namespace
