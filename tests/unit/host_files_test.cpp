/*
 * Exercises the calls that work on host entries by their exact host names, with case, leading dots
 * and links kept as they are. Tests build real files, links and pipes in a temporary folder, pass
 * paths relative to it, and check both the returned code and what is left on disk. Much of the
 * checking is about what must stay untouched: link targets, entries already there and the source
 * of a failed move.
 */
#include "textrt/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

using namespace textrt;

namespace {

class HostFiles : public ::testing::Test {
 protected:
  // Returns a pointer into the caller's vector, valid only while that vector lives unchanged, or
  // null when no entry has exactly this host name.
  const HostFile* find(const std::vector<HostFile>& files, const std::string& name) {
    const auto at = std::find_if(files.begin(), files.end(), [&](const HostFile& f) { return f.host_name == name; });
    return at == files.end() ? nullptr : &*at;
  }

  TempFolder folder;
};

// A name that fits DOS once put in capitals is shown plainly, and a hidden one loses its dot. The
// long name and the name with a lone Latin-1 byte, which is not valid UTF-8, get aliases. A link
// is listed as a link under its own name, not as the file it points to.
TEST_F(HostFiles, AListingGivesEachEntryAsItIsWithTheDosNameItIsSeenUnder) {
  folder.write("GAME.ZIP", "zip");
  folder.write("Super Tool 1.2.zip", "long");
  folder.write(".hidden.zip", "h");
  folder.write("caf\xe9.zip", "latin-1");
  folder.make_folder("SUB.ZIP");
  ASSERT_EQ(::symlink("GAME.ZIP", folder.at("LINK.ZIP").c_str()), 0);
  ASSERT_EQ(::mkfifo(folder.at("PIPE.ZIP").c_str(), 0600), 0);
  struct Case {
    std::string host_name;
    HostKind kind;
    bool hidden;
    bool aliased;
    std::string dos_name;  // empty: an alias, checked by its shape
  };
  const Case cases[] = {
      {"GAME.ZIP", HostKind::file, false, false, "GAME.ZIP"},
      {"Super Tool 1.2.zip", HostKind::file, false, true, ""},
      {".hidden.zip", HostKind::file, true, false, "HIDDEN.ZIP"},
      {"caf\xe9.zip", HostKind::file, false, true, ""},
      {"SUB.ZIP", HostKind::folder, false, false, "SUB.ZIP"},
      {"LINK.ZIP", HostKind::link, false, false, "LINK.ZIP"},
      {"PIPE.ZIP", HostKind::other, false, false, "PIPE.ZIP"},
  };
  const std::vector<HostFile> files = list_host_files();
  // Equal counts, with each expected name found below, mean the listing holds these entries and no
  // others, dot entries included.
  ASSERT_EQ(files.size(), std::size(cases));
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const HostFile& a, const HostFile& b) { return a.host_name < b.host_name; }));
  for (const Case& c : cases) {
    const HostFile* f = find(files, c.host_name);
    ASSERT_NE(f, nullptr) << c.host_name;
    EXPECT_EQ(f->kind, c.kind) << c.host_name;
    EXPECT_EQ(f->hidden, c.hidden) << c.host_name;
    EXPECT_EQ(f->aliased, c.aliased) << c.host_name;
    EXPECT_TRUE(f->own) << c.host_name;
    // The exact alias is not fixed by this test; only the tilde that marks one is looked for.
    if (c.dos_name.empty()) {
      EXPECT_NE(f->dos_name.view().find('~'), std::string_view::npos) << c.host_name;
    } else {
      EXPECT_EQ(f->dos_name.str(), c.dos_name) << c.host_name;
    }
  }
  // No null check is needed here, because the ASSERT_NE in the loop has already covered GAME.ZIP.
  EXPECT_EQ(find(files, "GAME.ZIP")->size, 3u);
}

// A missing last part is an answer, HostKind::missing, and not a failure. A failure is kept for a
// path that cannot be walked, where a link or a plain file stands in a folder's place.
TEST_F(HostFiles, AnEntryIsLookedAtWithoutFollowingALink) {
  folder.write("FILE.TXT", "12345");
  folder.make_folder("DIR");
  folder.write("DIR/IN.TXT", "in");
  ASSERT_EQ(::symlink("FILE.TXT", folder.at("TO_FILE").c_str()), 0);
  ASSERT_EQ(::symlink("DIR", folder.at("TO_DIR").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/passwd", folder.at("OUT").c_str()), 0);
  struct Case {
    const char* path;
    HostKind kind;
  };
  const Case cases[] = {{"FILE.TXT", HostKind::file}, {"DIR", HostKind::folder},   {"DIR/IN.TXT", HostKind::file},
                        {"TO_FILE", HostKind::link},  {"TO_DIR", HostKind::link},  {"OUT", HostKind::link},
                        {"NONE", HostKind::missing},  {"DIR/NONE", HostKind::missing}};
  for (const Case& c : cases) EXPECT_EQ(host_file(c.path).kind, c.kind) << c.path;
  // A link on the way is not followed; a bad host path is no name.
  EXPECT_EQ(code_of([] { static_cast<void>(host_file("TO_DIR/IN.TXT")); }), Code::path_not_found);
  EXPECT_EQ(code_of([] { static_cast<void>(host_file("FILE.TXT/X")); }), Code::path_not_found);
  // Paths are judged by their form before anything else counts: DIR/../FILE.TXT is refused
  // although it would lead to a file that exists.
  for (const char* bad : {"", ".", "..", "DIR/../FILE.TXT", "a//b", "/etc/passwd"}) {
    EXPECT_EQ(code_of([&] { static_cast<void>(host_file(bad)); }), Code::bad_file_name) << bad;
  }
}

TEST_F(HostFiles, AMoveNeverReplacesAnEntry) {
  struct Case {
    const char* from;
    const char* to;
    Code code;
  };
  folder.make_folder(".work");
  // One byte over the 255 a single host name may have. The case table keeps only a pointer to this
  // text, so the string has to outlive the table.
  const std::string too_long(256, 'x');
  const Case cases[] = {
      {"A.TXT", "B.TXT", Code::none},
      {"A.TXT", "TAKEN.TXT", Code::file_already_exists},
      {"A.TXT", "DANGLING", Code::file_already_exists},
      {"A.TXT", "DIR", Code::file_already_exists},
      {"A.TXT", ".work/A.TXT", Code::none},
      {"A.TXT", "caf\xe9 \x93quoted\x94.diz", Code::none},
      {"NONE", "C.TXT", Code::file_not_found},
      {"A.TXT", "NOFOLDER/C.TXT", Code::path_not_found},
      {"A.TXT", too_long.c_str(), Code::bad_file_name},
  };
  // The set-up is renewed on each pass because a move that succeeds takes A.TXT away, and because
  // a changed TAKEN.TXT then shows up in the very case that changed it.
  for (const Case& c : cases) {
    folder.write("A.TXT", "a");
    folder.write("TAKEN.TXT", "taken");
    folder.make_folder("DIR");
    // The link points to nothing. A move that looked through it would find no entry and replace
    // it; the link itself has to count as taken.
    if (!folder.exists("DANGLING")) {
      ASSERT_EQ(::symlink("NOWHERE", folder.at("DANGLING").c_str()), 0);
    }
    EXPECT_EQ(code_of([&] { move_host_file(c.from, c.to); }), c.code) << c.to;
    EXPECT_EQ(folder.read("TAKEN.TXT"), "taken");
    if (c.code == Code::none) {
      EXPECT_EQ(folder.read(c.to), "a") << c.to;
      EXPECT_FALSE(folder.exists("A.TXT"));
      ::unlink(folder.at(c.to).c_str());
    } else if (std::string(c.from) == "A.TXT") {
      // A refused move leaves its source where it was, with its contents.
      EXPECT_EQ(folder.read("A.TXT"), "a") << c.to;
    }
  }
  // A link moves as the link it is.
  ASSERT_EQ(::symlink("TAKEN.TXT", folder.at("LINK").c_str()), 0);
  move_host_file("LINK", "MOVED");
  // readlink writes no closing zero. The zeroed array and the size of one less than 63 more bytes,
  // 63 in total, keep the text terminated for the comparison.
  char target[64] = {};
  ASSERT_GT(::readlink(folder.at("MOVED").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "TAKEN.TXT");
}

// Removing a link leaves the file behind it, and a folder is refused even when it is empty, as DIR
// is here.
TEST_F(HostFiles, ARemovalTakesTheEntryItselfAndNeverAFolder) {
  folder.write("KEEP.TXT", "keep");
  ASSERT_EQ(::symlink("KEEP.TXT", folder.at("LINK").c_str()), 0);
  folder.make_folder("DIR");
  remove_host_file("LINK");
  EXPECT_FALSE(folder.exists("LINK"));
  EXPECT_EQ(folder.read("KEEP.TXT"), "keep");
  EXPECT_EQ(code_of([] { remove_host_file("DIR"); }), Code::path_file_access_error);
  EXPECT_TRUE(folder.exists("DIR"));
  EXPECT_EQ(code_of([] { remove_host_file("NONE"); }), Code::file_not_found);
}

TEST_F(HostFiles, ATimeIsSetOnARegularFileOfOneLinkAlone) {
  folder.write("ONE.TXT", "1");
  folder.write("TWO.TXT", "2");
  ASSERT_EQ(::link(folder.at("TWO.TXT").c_str(), folder.at("TWO_TOO.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("ONE.TXT", folder.at("LINK").c_str()), 0);
  // The value has digits down to the last place and must be read back exactly, so any rounding on
  // the way would fail the test.
  constexpr FileTime time = 1'000'000'000'123'456'789;
  set_host_file_time("ONE.TXT", time);
  EXPECT_EQ(host_file("ONE.TXT").modified, time);
  for (const char* refused : {"TWO.TXT", "LINK"}) {
    EXPECT_EQ(code_of([&] { set_host_file_time(refused, time); }), Code::path_file_access_error) << refused;
  }
  EXPECT_NE(host_file("TWO.TXT").modified, time);
}

// The new number is one above the highest in use for that same name, and gaps are not filled: with
// only 7 taken the answer is 8, not 1. The 9 of OTHER.DIZ does not count, and numbering goes on
// past 32767. The call only works out a name; GAME.DIZ itself is never written here.
TEST_F(HostFiles, ABackupTakesTheNextNumberWithoutALimit) {
  struct Case {
    std::vector<std::string> there;
    const char* path;
    std::string backup;
  };
  const std::string long_name = std::string(248, 'n') + ".diz";  // 252 bytes
  const Case cases[] = {
      {{}, "GAME.DIZ", "GAME.DIZ.~1~"},
      {{"GAME.DIZ.~1~", "GAME.DIZ.~2~"}, "GAME.DIZ", "GAME.DIZ.~3~"},
      {{"GAME.DIZ.~32767~"}, "GAME.DIZ", "GAME.DIZ.~32768~"},
      {{"GAME.DIZ.~7~", "GAME.DIZ.~01~", "GAME.DIZ.~x~", "OTHER.DIZ.~9~"}, "GAME.DIZ", "GAME.DIZ.~8~"},
      {{"caf\xe9.diz.~1~"}, "caf\xe9.diz", "caf\xe9.diz.~2~"},
      {{}, ".w/IN.DIZ", ".w/IN.DIZ.~1~"},
  };
  folder.make_folder(".w");
  for (const Case& c : cases) {
    for (const std::string& name : c.there) folder.write(name, "old");
    EXPECT_EQ(backup_name_for(c.path), c.backup) << c.path;
    // Left in place, the backup numbered 32767 would make the next case answer 32768 instead of 8.
    for (const std::string& name : c.there) ::unlink(folder.at(name).c_str());
  }
  // A name whose backup would be over 255 bytes has none.
  EXPECT_EQ(code_of([&] { static_cast<void>(backup_name_for(long_name)); }), Code::bad_file_name);
  // The longest name that still works: 247 and 4 bytes make 251, and the 4 bytes of the first
  // backup ending bring it to 255. The name of 252 bytes above would reach 256.
  EXPECT_EQ(backup_name_for(std::string(247, 'n') + ".diz"), std::string(247, 'n') + ".diz.~1~");
}

TEST_F(HostFiles, AWorkFolderIsHiddenAndOfItsOwnerAloneAndGoesWithWhatItHolds) {
  const WorkFolder work = make_work_folder("TARV");
  // The name is a dot, the given prefix and four more characters. Stopping here on a wrong length
  // also keeps substr(1) below from being used on an empty name.
  ASSERT_EQ(work.host_name.size(), std::string(".TARVXXXX").size());
  EXPECT_TRUE(work.host_name.starts_with(".TARV"));
  EXPECT_EQ(work.dos_name.str(), work.host_name.substr(1)) << "a plain DOS name";
  struct stat st {};
  ASSERT_EQ(::stat(folder.at(work.host_name).c_str(), &st), 0);
  // Read, write and search permission for the owner, and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(make_work_folder("TARV").host_name, work.host_name);
  // The prefix shares the eight characters of a DOS name with the four added ones, so TOOLONG8,
  // eight long by itself, leaves no room. An empty prefix, a dot and a space are refused as well.
  for (const char* bad : {"", "TOOLONG8", "A.B", "A B"}) {
    EXPECT_EQ(code_of([&] { static_cast<void>(make_work_folder(bad)); }), Code::bad_file_name) << bad;
  }
  // What it holds goes, a link without what it points to.
  folder.write("OUTSIDE.TXT", "outside");
  folder.write(work.host_name + "/FILE_ID.DIZ", "d");
  folder.make_folder(work.host_name + "/.textrt-x/1");
  folder.write(work.host_name + "/.textrt-x/1/M", "m");
  ASSERT_EQ(::symlink("../OUTSIDE.TXT", folder.at(work.host_name + "/LINK").c_str()), 0);
  // Emptying::contents clears hidden and nested entries but keeps the folder, which is written to
  // again below. Emptying::folder then takes the folder too, along with the new file in it.
  empty_work_folder(work.host_name, Emptying::contents);
  EXPECT_TRUE(list_host_files(work.host_name).empty());
  EXPECT_EQ(folder.read("OUTSIDE.TXT"), "outside");
  folder.write(work.host_name + "/AGAIN", "a");
  empty_work_folder(work.host_name, Emptying::folder);
  EXPECT_FALSE(folder.exists(work.host_name));
  EXPECT_EQ(code_of([&] { empty_work_folder(work.host_name, Emptying::folder); }), Code::file_not_found);
  // The call refuses a plain file instead of removing it.
  EXPECT_EQ(code_of([] { empty_work_folder("OUTSIDE.TXT", Emptying::contents); }), Code::path_file_access_error);
  EXPECT_EQ(folder.read("OUTSIDE.TXT"), "outside");
}

// The check passes quietly while the folder exists. rmdir works at this point because the test has
// put nothing into the folder.
TEST_F(HostFiles, AFolderThatHasGoneCannotBeWorkedIn) {
  check_current_folder();
  ASSERT_EQ(::rmdir(folder.path().c_str()), 0);
  EXPECT_EQ(code_of([] { check_current_folder(); }), Code::path_not_found);
  // Makes the folder again under the same path, which the fixture's folder object still refers to
  // when the test ends.
  ASSERT_EQ(::mkdir(folder.path().c_str(), 0700), 0);
}

}  // namespace
