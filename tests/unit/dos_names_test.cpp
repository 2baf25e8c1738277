/*
 * Checks the path from a DOS name as typed to an act on a host file. Expansion turns the typed
 * name into a full name or refuses it; a lookup or listing matches that against host names and
 * yields an entry and a place; opening, deleting, renaming and creating then work on the place.
 * Most tests use the fixture's temporary folder, which stands as the root of C: because it is the
 * current one, so files written there are reached through names without a drive. Expansion has to
 * come first, as the lookups take its result and not the typed text.
 */
#include "textrt/dosnames/dos_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_names_fixture.h"
#include "test_support.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/probe/dosnames_probe.h"
#include "textrt/system/errno_codes.h"

using namespace textrt::dosnames;
using textrt::Code;
using dos_names_fixture::DosNames;
using dos_names_fixture::entries_of;

namespace {

// One row of the expansion table. A null full means the name is refused outright and the text left
// in the result is not checked.
struct Expansion {
  const char* name;
  Code code;
  // A path that climbs above the root still yields a text, the climb being dropped: dir\..\..\file
  // reports 76 and leaves C:\FILE.
  const char* full;  // when code is 0 or 76
};

}  // namespace

TEST_F(DosNames, ExpandsNamesToFullNamesOrRefusesThem) {
  const std::string l13 = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\"
                          "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
  const std::string limit = "C:\\" + l13 + "ABCDE.EXT";    // 129 characters
  const std::string over = "C:\\" + l13 + "ABCDEF.EXT";    // 130 characters
  // Guards the arithmetic above, so that a change to the directories cannot quietly move the two
  // boundary rows off the boundary.
  ASSERT_EQ(limit.size(), 129u);
  // Rows with two things wrong fix which one is reported: an unknown drive comes before a bad
  // character, and a bad character before a climb above the root. The last two rows point into
  // limit and over, so those strings must outlive the table.
  const Expansion table[] = {
      {"abc.txt", Code::none, "C:\\ABC.TXT"},
      {"c:abc", Code::none, "C:\\ABC"},
      {"C:\\dir\\file.ext", Code::none, "C:\\DIR\\FILE.EXT"},
      {"\\dir\\file.ext", Code::none, "C:\\DIR\\FILE.EXT"},
      {"dir/sub/file", Code::none, "C:\\DIR\\SUB\\FILE"},
      {"d:/Notes.Txt", Code::none, "D:\\NOTES.TXT"},
      {"ABCDEFGHIJK", Code::none, "C:\\ABCDEFGH.IJK"},       // a dot before the ninth character
      {"abcdefghijklmnop", Code::none, "C:\\ABCDEFGH.IJK"},  // and the extension cut
      {"abc.text", Code::none, "C:\\ABC.TEX"},               // extension cut at three
      {"ABCDEFGHI.TXT", Code::bad_file_name, nullptr},       // the inserted dot makes this a second dot
      {"a.b.c", Code::bad_file_name, nullptr},               // a second dot
      {"ABC     .DIZ", Code::none, "C:\\ABC.DIZ"},           // fill spaces before the dot
      {"ABCDEFGH.diz", Code::none, "C:\\ABCDEFGH.DIZ"},
      {"ABCDEFGH    .diz", Code::none, "C:\\ABCDEFGH.DIZ"},
      {"ABCDEFG X", Code::none, "C:\\ABCDEFG.X"},  // no space before the dot put in
      {"ABC.DI  ", Code::none, "C:\\ABC.DI"},      // fill spaces of the extension
      {"A B.TXT", Code::none, "C:\\A B.TXT"},      // a space inside stays
      {"abc.", Code::none, "C:\\ABC"},
      {"dir\\.\\file", Code::none, "C:\\DIR\\FILE"},
      {"dir\\sub\\..\\file", Code::none, "C:\\DIR\\FILE"},
      {"dir\\..\\..\\file", Code::path_not_found, "C:\\FILE"},  // above the root
      {"..", Code::path_not_found, "C:\\"},
      {"dir\\", Code::none, "C:\\DIR\\"},
      {"dir\\..", Code::none, "C:\\"},
      {"dir\\.", Code::none, "C:\\DIR\\"},
      {"", Code::none, "C:\\"},
      {"c:", Code::none, "C:\\"},
      {"dir\\\\file", Code::bad_file_name, nullptr},  // an empty component
      {"q:file", Code::device_unavailable, nullptr},
      {"Q:bad|name", Code::device_unavailable, nullptr},  // the drive comes first
      {"..\\a|b", Code::bad_file_name, nullptr},          // a bad name before a missing path
      {"a+b", Code::bad_file_name, nullptr},
      {"a,b", Code::bad_file_name, nullptr},
      {"a;b", Code::bad_file_name, nullptr},
      {"a<b", Code::bad_file_name, nullptr},
      {"a=b", Code::bad_file_name, nullptr},
      {"a>b", Code::bad_file_name, nullptr},
      {"a[b", Code::bad_file_name, nullptr},
      {"a]b", Code::bad_file_name, nullptr},
      {"a|b", Code::bad_file_name, nullptr},
      {"a\"b", Code::bad_file_name, nullptr},
      {"ab:c", Code::bad_file_name, nullptr},
      {"1:b", Code::bad_file_name, nullptr},
      {"a:b", Code::device_unavailable, nullptr},
      {"a\x01" "b", Code::bad_file_name, nullptr},
      {"a\x1f" "b", Code::bad_file_name, nullptr},
      {"a\x7f" "b", Code::none, "C:\\A\x7f" "B"},
      {"caf\x82.txt", Code::none, "C:\\CAF\x90.TXT"},  // the letters of code page 437 in capitals too
      {"\x87\x81\x82\x84\x86\x91\x94\xa4", Code::none, "C:\\\x80\x9a\x90\x8e\x8f\x92\x99\xa5"},
      {"\xe1\x83\xff.\xa0", Code::none, "C:\\\xe1\x83\xff.\xa0"},  // no capitals of their own
      {limit.c_str(), Code::none, limit.c_str()},
      {over.c_str(), Code::bad_file_name, nullptr},
  };
  for (const Expansion& row : table) {
    FullName full;
    EXPECT_EQ(expand_name(row.name, full), row.code) << row.name;
    // The text is compared for the path_not_found rows as well as for the successes, since both
    // carry one.
    if (row.full != nullptr) {
      EXPECT_EQ(full.text(), row.full) << row.name;
      // A full name expands to itself.
      FullName again;
      // The second expansion succeeds even where the first reported path_not_found, because the
      // text no longer holds the .. that climbed too far. It also shows that capitals, cut
      // extensions and inserted dots are stable once applied.
      EXPECT_EQ(expand_name(full.text(), again), Code::none) << row.name;
      EXPECT_EQ(again.text(), full.text()) << row.name;
    }
  }
}

TEST_F(DosNames, SplitsDirectoriesFromTheLastComponent) {
  FullName full;
  ASSERT_EQ(expand_name("d:\\one\\two\\file.txt", full), Code::none);
  EXPECT_EQ(full.drive, 'D');
  EXPECT_EQ(full.directories, (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_EQ(full.last, "FILE.TXT");
  // The same FullName is used again on purpose: ONE must replace ONE and TWO, and the trailing
  // backslash must leave last empty instead of keeping FILE.TXT.
  ASSERT_EQ(expand_name("one\\", full), Code::none);
  EXPECT_EQ(full.directories, (std::vector<std::string>{"ONE"}));
  EXPECT_EQ(full.last, "");
}

// A star in a directory, as in dir*\file, is accepted by expansion but does not set the flag; the
// flag speaks for the last component alone.
TEST_F(DosNames, NotesAWildcardInTheLastComponentOnly) {
  const std::pair<const char*, bool> table[] = {
      {"*.*", true}, {"a?c.txt", true}, {"dir\\*.zip", true}, {"abc.t?t", true},
      {"abc.txt", false}, {"dir*\\file", false}, {"", false},
  };
  for (const auto& [name, wildcard] : table) {
    FullName full;
    EXPECT_EQ(expand_name(name, full), Code::none) << name;
    EXPECT_EQ(full.wildcard, wildcard) << name;
  }
}

TEST(DosNameMatching, MatchesNameAndExtensionSeparately) {
  struct Row {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Row table[] = {
      {"ABC.TXT", "*.*", true},     {"ABC", "*.*", true},       {"ABC", "*", true},
      {"ABC.TXT", "*", false},      {"ABC.TXT", "A?C.T*", true}, {"ABC.TXT", "??.TXT", false},
      {"AB.TXT", "??.TXT", true},   {"A.TXT", "??.TXT", true},   {"ABC.TXT", "ABC.TXT", true},
      {"ABC.TXT", "ABC.TX", false}, {"ABC.TX", "ABC.TX?", true}, {"ABCD", "A*D", true},
      {"XYZ", "A*", false},         {"FOO.ZIP", "*.ZIP", true},  {"FOO.ARJ", "*.ZIP", false},
      {"FOO", "*.", true},          {"FOO.Z", "*.", false},      {"DM~TMP", "DM~TMP", true},
  };
  for (const Row& row : table) EXPECT_EQ(matches(row.name, row.pattern), row.match) << row.name << " " << row.pattern;
}

// Lists the temporary folder directly as a root, with one host file for each kind of attribute:
// hidden, read-only, linked, dangling, a pipe and a second hard link.
TEST_F(DosNames, ListsEveryHostNameWithItsAttributes) {
  folder.write("readme.txt", "12345");
  folder.write("longfilename.txt", "x");
  folder.write(".secret", "x");
  folder.make_folder("Sub");
  folder.write("locked.txt", "x");
  ::chmod(folder.at("locked.txt").c_str(), 0444);
  ::symlink("readme.txt", folder.at("link.txt").c_str());
  ::symlink("Sub", folder.at("linkdir").c_str());
  ::symlink("nowhere", folder.at("dangling").c_str());
  ::mkfifo(folder.at("pipe").c_str(), 0644);
  // The count of two hard links expected below rests on this call, so the test stops here if it
  // fails.
  ASSERT_EQ(::link(folder.at("readme.txt").c_str(), folder.at("twice.txt").c_str()), 0);

  std::vector<std::string> names;
  for (const Entry& e : entries_of(folder.path())) names.push_back(e.dos_name);
  // The order is part of what is checked. It follows the bytes of the host names, not of the DOS
  // names: .secret comes first for its dot, Sub before d because capitals sort before small
  // letters. D is the folder the fixture made for drive D:.
  EXPECT_EQ(names, (std::vector<std::string>{"SECRET", "SUB", "D", "DANGLING", "LINK.TXT", "LINKDIR",
                                             "LOCKED.TXT", "LONGF~OK.TXT", "PIPE", "README.TXT", "TWICE.TXT"}));

  const Entry readme = entry_named("README.TXT");
  EXPECT_TRUE(readme.ordinary);
  EXPECT_FALSE(readme.directory || readme.hidden || readme.read_only || readme.link);
  EXPECT_EQ(readme.size, 5u);
  EXPECT_EQ(readme.host_name, "readme.txt");
  EXPECT_EQ(readme.hard_links, 2u);
  // A base name longer than eight letters is seen under an alias with a tilde. The alias is
  // spelled out here, so it has to come out the same on each run.
  EXPECT_EQ(entry_named("LONGF~OK.TXT").host_name, "longfilename.txt");
  EXPECT_TRUE(entry_named("SECRET").hidden);
  EXPECT_TRUE(entry_named("SUB").directory);
  EXPECT_TRUE(entry_named("LOCKED.TXT").read_only);
  // A link takes its kind from what it points to and is marked as a link besides, so a link to a
  // file is ordinary and one to a folder is a directory.
  EXPECT_TRUE(entry_named("LINK.TXT").ordinary);
  EXPECT_TRUE(entry_named("LINK.TXT").link);
  EXPECT_TRUE(entry_named("LINKDIR").directory);
  // With no target to take a kind from, a dangling link is neither file nor directory, yet it is
  // still listed.
  const Entry dangling = entry_named("DANGLING");
  EXPECT_FALSE(dangling.ordinary || dangling.directory);
  EXPECT_TRUE(dangling.link);
  const Entry pipe = entry_named("PIPE");
  EXPECT_FALSE(pipe.ordinary || pipe.directory);
}

TEST_F(DosNames, OfNamesDifferingInCaseTheCapitalsOneWins) {
  folder.write("mixed.txt", "small");
  folder.write("MIXED.TXT", "capitals");
  folder.write("Other.txt", "first by byte order");
  folder.write("other.txt", "second");
  folder.write(".both", "hidden");
  folder.write("both", "plain");
  Entry entry;
  HostPlace place;
  // The pairs are the name typed and the host name that must win. Other.txt beats other.txt since
  // O sorts before o; both beats .both although a dot sorts before b, because a hidden name yields
  // to a plain one.
  const std::pair<const char*, const char*> table[] = {
      {"mixed.txt", "MIXED.TXT"}, {"Mixed.Txt", "MIXED.TXT"}, {"OTHER.TXT", "Other.txt"}, {"BOTH", "both"},
      {"mixed~mu.txt", "mixed.txt"}};  // the twin in small letters is seen under its alias
  for (const auto& [name, host] : table) {
    FullName full;
    ASSERT_EQ(expand_name(name, full), Code::none);
    ASSERT_EQ(find_entry(full, entry, place), Code::none) << name;
    EXPECT_EQ(entry.host_name, host) << name;
    EXPECT_EQ(place.path(), folder.at(host));
  }
  // The listing must agree with the lookup: MIXED.TXT appears once and belongs to the file in
  // capitals, or a program could list one file and open the other.
  int seen = 0;
  for (const Entry& e : entries_of(folder.path())) {
    if (e.dos_name == "MIXED.TXT") {
      ++seen;
      EXPECT_EQ(e.host_name, "MIXED.TXT");
    }
  }
  EXPECT_EQ(seen, 1);
}

TEST_F(DosNames, FindsDirectoriesAndFilesWithoutRegardToCase) {
  folder.make_folder("Sub/Deeper");
  folder.write("Sub/Deeper/Note.TXT", "x");
  folder.write("plain", "x");
  FullName full;
  Entry entry;
  HostPlace place;
  ASSERT_EQ(expand_name("SUB\\deeper\\note.txt", full), Code::none);
  ASSERT_EQ(find_entry(full, entry, place), Code::none);
  EXPECT_EQ(place.path(), folder.at("Sub/Deeper/Note.TXT"));
  // beneath is the path from the drive's root in the host's own spelling, while the entry's DOS
  // name is in capitals.
  EXPECT_EQ(place.beneath, "Sub/Deeper/Note.TXT");
  EXPECT_EQ(entry.dos_name, "NOTE.TXT");

  struct Row {
    const char* name;
    Code code;
  };
  // The code tells which part failed. A missing last name is file_not_found; a directory that is
  // missing, or is a plain file, is path_not_found. A folder as the last component is found like a
  // file.
  const Row table[] = {{"sub\\missing.txt", Code::file_not_found},
                       {"nosuch\\note.txt", Code::path_not_found},
                       {"plain\\note.txt", Code::path_not_found},
                       {"sub\\deeper\\note.txt", Code::none},
                       {"sub", Code::none}};
  for (const Row& row : table) {
    ASSERT_EQ(expand_name(row.name, full), Code::none);
    EXPECT_EQ(find_entry(full, entry, place), row.code) << row.name;
  }
  HostPlace dir;
  // Only the directories are resolved here, so the last component x need not exist.
  ASSERT_EQ(expand_name("sub\\DEEPER\\x", full), Code::none);
  ASSERT_EQ(host_directory(full, dir), Code::none);
  EXPECT_EQ(dir.path(), folder.at("Sub/Deeper"));
}

// A place acts on the folder it was found in: when the folder's name comes
// to name another folder between the lookup and what is done (a folder moved
// away and a new one made under its name), open, output, delete, rename and
// a new file all act in the folder that was looked at.
TEST_F(DosNames, APlaceActsInTheFolderItWasFoundIn) {
  // The acts tried on a place. The last one deletes like remove, but its place comes from a folder
  // listing instead of a lookup.
  enum class Act { input, output, remove, rename, create, remove_listed };
  for (const Act act : {Act::input, Act::output, Act::remove, Act::rename, Act::create, Act::remove_listed}) {
    SCOPED_TRACE(static_cast<int>(act));
    // Clears what the pass before left, as both names are made anew below. On the first pass there
    // is nothing to remove, which is no error.
    std::filesystem::remove_all(folder.at("Sub"));
    std::filesystem::remove_all(folder.at("Old"));
    folder.make_folder("Sub");
    folder.write("Sub/NOTE.TXT", "looked at");
    FullName full;
    Entry entry;
    HostPlace place;
    ASSERT_EQ(number(expand_name(act == Act::create ? "sub\\new.txt" : "sub\\note.txt", full)), 0);
    FolderEntries listing;
    if (act == Act::remove_listed) {
      ASSERT_EQ(number(expand_name("sub\\*.txt", full)), 0);
      ASSERT_EQ(number(list_folder(full, listing)), 0);
      ASSERT_EQ(listing.entries.size(), 1u);
      place = listing.place_of(listing.entries.front());
    } else {
      // A new file has no entry to find, so its place comes from new_file_place; the other acts
      // look up the note that exists.
      ASSERT_EQ(number(act == Act::create ? new_file_place(full, place) : find_entry(full, entry, place)), 0);
    }
    // Renaming keeps the folder itself and changes only its name. A place bound to the folder now
    // acts in Old, whereas one that kept just the path would reach the new Sub.
    std::filesystem::rename(folder.at("Sub"), folder.at("Old"));
    folder.make_folder("Sub");
    folder.write("Sub/NOTE.TXT", "put in its place");
    int fd = -1;
    switch (act) {
      case Act::input: {
        ASSERT_EQ(number(open_for_input(place, fd)), 0);
        char buffer[32] = {};
        // The text looked at has nine characters, and the zeroed buffer ends the string for the
        // comparison below.
        EXPECT_EQ(::read(fd, buffer, sizeof buffer), 9);
        EXPECT_EQ(std::string(buffer), "looked at");
        ::close(fd);
        break;
      }
      case Act::output:
        fd = open_place(place, O_WRONLY | O_TRUNC | O_NOFOLLOW);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(folder.read("Old/NOTE.TXT"), "");
        break;
      case Act::remove:
      case Act::remove_listed:
        ASSERT_EQ(number(remove_host_file(place)), 0);
        EXPECT_FALSE(folder.exists("Old/NOTE.TXT"));
        break;
      case Act::rename:
        // The target is derived from the place already held, so the new name has to land in Old as
        // well.
        ASSERT_EQ(number(rename_host_file(place, textrt::probe::beside(place, "MOVED.TXT"))), 0);
        EXPECT_EQ(folder.read("Old/MOVED.TXT"), "looked at");
        break;
      case Act::create:
        // O_EXCL makes the open fail if the name already exists, so success means that this call
        // created the file.
        fd = open_place(place, O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_TRUE(folder.exists("Old/NEW.TXT"));
        EXPECT_FALSE(folder.exists("Sub/NEW.TXT"));
        break;
    }
    // Whatever the act, the note in the replacement folder must be untouched; its different text
    // is what tells the two folders apart.
    EXPECT_EQ(folder.read("Sub/NOTE.TXT"), "put in its place");
  }
}

// A link in a held folder is still followed beneath the drive's root, and
// one that leads out is still refused.
TEST_F(DosNames, ALinkInAHeldFolderIsFollowedBeneathTheRootOnly) {
  folder.make_folder("Sub");
  folder.write("TARGET.TXT", "inside");
  // The link climbs from Sub to the temporary folder, which is the root itself, so it stays
  // inside. The next one is an absolute path and leaves it.
  ASSERT_EQ(::symlink("../TARGET.TXT", folder.at("Sub/IN.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/hostname", folder.at("Sub/OUT.TXT").c_str()), 0);
  const std::pair<const char*, int> table[] = {{"sub\\in.txt", 0}, {"sub\\out.txt", 76}};
  for (const auto& [name, code] : table) {
    FullName full;
    Entry entry;
    HostPlace place;
    ASSERT_EQ(number(expand_name(name, full)), 0);
    // The lookup succeeds for both links; the one leading out is refused only when it is opened,
    // with 76.
    ASSERT_EQ(number(find_entry(full, entry, place)), 0) << name;
    // Makes sure the open below goes through a held folder, which is the case under test.
    ASSERT_NE(place.held, nullptr);
    int fd = -1;
    EXPECT_EQ(number(open_for_input(place, fd)), code) << name;
    if (fd >= 0) ::close(fd);
  }
}

// A name that is no valid DOS name but names a host file of its folder, as
// typed or as the one host name equal to it without regard to case, stands
// for that file under the DOS name it is seen as; every other name expands
// as ever, and no new file is placed under a host name typed.
TEST_F(DosNames, AHostNameTypedStandsForItsFile) {
  // The set holds pairs that compete: readme.markdown would be cut to README.MAR, which also
  // exists, and the two twins differ in case alone.
  folder.make_folder("Sub");
  for (const char* name : {"my notes from 1994.txt", "Super Tool 48 v1.2.zip", "readme.markdown", "README.MAR",
                           "Twin File.txt", "twin file.txt", "caf\xc3\xa9 notes.txt", "Sub/long name here.txt",
                           "c++ primer.txt", "a;b.txt"}) {
    folder.write(name, "x");
  }
  // Gives the DOS name under which the listing shows a host file, so that the rows need not spell
  // out aliases.
  const auto seen_as = [&](const std::string& host_name, const std::string& in = "") {
    for (const Entry& e : entries_of(in.empty() ? folder.path() : folder.at(in)))
      if (e.host_name == host_name) return e.dos_name;
    ADD_FAILURE() << "no entry " << host_name;
    return std::string();
  };
  struct Row {
    std::string typed;
    int code;
    std::string full;  // when code is 0
    bool typed_host;
  };
  // An exact host name wins over both the cut DOS name and a twin in other case. TWIN FILE.TXT
  // matches neither twin byte for byte and both without case, so it is refused with 64 instead of
  // picking one. The byte 0x82 is é in code page 437 and finds the host name written in UTF-8.
  const Row rows[] = {
      {"my notes from 1994.txt", 0, "C:\\" + seen_as("my notes from 1994.txt"), true},
      {"MY NOTES FROM 1994.TXT", 0, "C:\\" + seen_as("my notes from 1994.txt"), true},
      {"c:Super Tool 48 v1.2.zip", 0, "C:\\" + seen_as("Super Tool 48 v1.2.zip"), true},
      {"readme.markdown", 0, "C:\\" + seen_as("readme.markdown"), true},   // not README.MAR
      {"readme.mar", 0, "C:\\README.MAR", false},                          // a DOS name
      {"twin file.txt", 0, "C:\\" + seen_as("twin file.txt"), true},       // as typed
      {"TWIN FILE.TXT", 64, "", false},                                    // two equal without case
      {"caf\x82 notes.txt", 0, "C:\\" + seen_as("caf\xc3\xa9 notes.txt"), true},
      {"sub\\LONG NAME HERE.TXT", 0, "C:\\SUB\\" + seen_as("long name here.txt", "Sub"), true},
      {"c++ primer.txt", 0, "C:\\" + seen_as("c++ primer.txt"), true},  // characters DOS names refuse
      {"a;b.txt", 0, "C:\\" + seen_as("a;b.txt"), true},
      {"no such long name.txt", 64, "", false},
      {"*.markdown", 0, "C:\\*.MAR", false},  // a pattern is no host name
      {"nodir\\my notes from 1994.txt", 64, "", false},
  };
  for (const Row& row : rows) {
    FullName full;
    EXPECT_EQ(number(expand_file_name(row.typed, full)), row.code) << row.typed;
    if (row.code != 0) continue;
    EXPECT_EQ(full.text(), row.full) << row.typed;
    EXPECT_EQ(full.typed_host, row.typed_host) << row.typed;
    Entry entry;
    HostPlace place;
    // A pattern is not matched against the folder by this lookup, so *.MAR gives 53 although
    // README.MAR is there.
    EXPECT_EQ(number(find_entry(full, entry, place)), row.full.find('*') == std::string::npos ? 0 : 53) << row.typed;
    HostPlace created;
    if (row.typed_host) {
      // A full name that came from a host name serves to find that file only; asking for a new
      // file under it is refused with 64.
      EXPECT_EQ(number(new_file_place(full, created)), 64) << row.typed;
    }
  }
  // Expansion alone knows no host names.
  FullName plain;
  EXPECT_EQ(number(expand_name("my notes from 1994.txt", plain)), 64);
}

TEST_F(DosNames, NewFilesGetTheirNameInCapitalsAsUtf8) {
  folder.make_folder("Sub");
  // Existing directories keep their host spelling and only the new name is put in capitals. Byte
  // 0x94 is ö, becomes Ö and is written as the UTF-8 bytes C3 96; ß has no capital in the code
  // page and is merely converted.
  const std::pair<const char*, const char*> made[] = {
      {"sub\\new file.txt", "Sub/NEW FILE.TXT"},
      {"abc     .diz", "ABC.DIZ"},
      {"caf\x82.diz", "CAF\xc3\x89.DIZ"},          // CAFÉ.DIZ, never the code page's byte
      {"\x94l.\xe1", "\xc3\x96L.\xc3\x9f"},        // ÖL.ß
  };
  FullName full;
  HostPlace place;
  for (const auto& [name, host] : made) {
    ASSERT_EQ(expand_name(name, full), Code::none) << name;
    ASSERT_EQ(new_file_place(full, place), Code::none) << name;
    EXPECT_EQ(place.path(), folder.at(host)) << name;
  }
  // An empty last component, a pattern and a name with nothing before its dot cannot name a new
  // file; a missing directory is reported as such.
  const std::pair<const char*, Code> refused[] = {{"*.txt", Code::bad_file_name},
                                                  {"sub\\", Code::bad_file_name},
                                                  {".txt", Code::bad_file_name},
                                                  {"none\\a", Code::path_not_found}};
  for (const auto& [name, code] : refused) {
    (void)expand_name(name, full);
    EXPECT_EQ(new_file_place(full, place), code) << name;
  }
}
