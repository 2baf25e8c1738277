// The operations on files by name: delete_file, rename_file, find_first,
// the names output is never written through, names kept beneath their
// drive, long and UTF-8 names reached by their DOS names, and a file's time
// and numbered backup.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "test_support.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/drives.h"
#include "textrt/files.h"
#include "textrt/host_names.h"
#include "textrt/internal/files.h"
#include "textrt/run.h"

using namespace textrt;
using files_fixture::bytes;
using files_fixture::Files;

TEST_F(Files, DeleteFileMatchesOrdinaryFilesOnly) {
  for (const char* name : {"a.txt", "b.txt", "c.dat", ".h.txt", "r.txt"}) folder.write(name, "x");
  ::chmod(folder.at("r.txt").c_str(), 0444);
  folder.make_folder("d.txt");
  // In directory order a.txt and b.txt go, then the read-only r.txt stops it.
  EXPECT_EQ(code_of([] { delete_file("*.TXT"); }), Code::path_file_access_error);
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_FALSE(folder.exists("b.txt"));
  for (const char* name : {"r.txt", ".h.txt", "d.txt", "c.dat"}) EXPECT_TRUE(folder.exists(name)) << name;

  const std::pair<const char*, Code> table[] = {
      {"nothing.*", Code::file_not_found}, {"nodir\\*.*", Code::file_not_found}, {"nodir\\c.dat", Code::file_not_found},
      {"..\\c.dat", Code::file_not_found}, {"h.txt", Code::file_not_found},      {"d.txt", Code::file_not_found},
      {"", Code::file_not_found},          {"sub\\", Code::file_not_found},      {"q:*.*", Code::device_unavailable},
      {"a|b", Code::bad_file_name},
  };
  for (const auto& [pattern, code] : table) EXPECT_EQ(code_of([&] { delete_file(pattern); }), code) << pattern;

  open_input("c.dat", 1);
  EXPECT_EQ(code_of([] { delete_file("C.DAT"); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { delete_file("c.*"); }), Code::file_already_open);
  close_file(1);
  delete_file("c.DAT");
  EXPECT_FALSE(folder.exists("c.dat"));
}

TEST_F(Files, DeletingTheListingWhileOpenAndAfterClose) {
  folder.write("dm~tmp", "listing\r\n");
  open_input("DM~TMP", 1);
  EXPECT_EQ(code_of([] { delete_file("dm~tmp"); }), Code::file_already_open);
  close_file(1);
  delete_file("dm~tmp");
  EXPECT_FALSE(folder.exists("dm~tmp"));
}

TEST_F(Files, RenameFileGivesTheCodeOfEachRefusal) {
  folder.write("a.txt", "A");
  folder.write("b.txt", "B");
  folder.write("lower.txt", "L");
  folder.write(".hidden", "H");
  folder.make_folder("Sub");
  ::setenv("TEXTRT_DRIVES", ("D=" + folder.at("Sub")).c_str(), 1);
  detail::files_start();
  struct Row {
    const char* old_name;
    const char* new_name;
    Code code;
  };
  const Row table[] = {
      {"a.txt", "b.txt", Code::file_already_exists},
      {"a.txt", "B.TXT", Code::file_already_exists},
      {"a.txt", "hidden", Code::file_already_exists},
      {"a.txt", "sub", Code::file_already_exists},
      {"missing.txt", "x.txt", Code::file_not_found},
      {"a.txt", "nodir\\x.txt", Code::path_not_found},
      {"nodir\\a.txt", "x.txt", Code::path_not_found},
      {"..\\a.txt", "x.txt", Code::path_not_found},
      {"a.txt", "..\\x.txt", Code::path_not_found},
      {"*.txt", "x.txt", Code::bad_file_name},
      {"a.txt", "*.x", Code::bad_file_name},
      {"a.txt", "d:a.txt", Code::rename_across_disks},
      {"a.txt", "", Code::bad_file_name},
      {"", "x.txt", Code::bad_file_name},
      {"a|b", "q:x", Code::device_unavailable},
      {"q:x", "a|b", Code::bad_file_name},
      {"a.txt", "a.txt", Code::file_already_exists},
  };
  for (const Row& row : table) {
    EXPECT_EQ(code_of([&] { rename_file(row.old_name, row.new_name); }), row.code)
        << row.old_name << " -> " << row.new_name;
  }
  EXPECT_EQ(folder.read("a.txt"), "A");
  EXPECT_EQ(folder.read("b.txt"), "B");
  EXPECT_EQ(folder.read(".hidden"), "H");

  rename_file("A.TXT", "new.txt");
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_EQ(folder.read("NEW.TXT"), "A");
  rename_file("LOWER.TXT", "upper.txt");
  EXPECT_EQ(folder.read("UPPER.TXT"), "L");
  rename_file("new.txt", "sub\\moved.txt");  // into another directory of the drive
  EXPECT_EQ(folder.read("Sub/MOVED.TXT"), "A");
  ::unsetenv("TEXTRT_DRIVES");
}

TEST_F(Files, RenameRefusesAFileThatIsOpen) {
  folder.write("in.txt", "x");
  open_input("in.txt", 1);
  EXPECT_EQ(code_of([] { rename_file("IN.TXT", "other.txt"); }), Code::file_already_open);
  open_output("out.txt", 2);
  EXPECT_EQ(code_of([] { rename_file("out.txt", "other.txt"); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { rename_file("*.txt", "other.txt"); }), Code::bad_file_name);  // a wildcard first
  close_all();
  rename_file("in.txt", "other.txt");
  EXPECT_TRUE(folder.exists("OTHER.TXT"));
}

// The archive collector names its description files from a base name
// filled with spaces to eight characters: the fill is no part of the name.
TEST_F(Files, FillSpacesBeforeTheDotAreNoPartOfANewName) {
  folder.write("FILE_ID.DIZ", "description");
  rename_file("file_id.diz", "ABC     .diz");
  EXPECT_EQ(folder.read("ABC.DIZ"), "description");
  EXPECT_EQ(find_first("abc.diz"), Text("ABC.DIZ"));
  open_output("XY      .sdi", 1);
  close_file(1);
  EXPECT_TRUE(folder.exists("XY.SDI"));
}

TEST_F(Files, FindFirstReturnsTheStoredNameOfAnOrdinaryFile) {
  folder.write("quendar.txt", "x");
  folder.write(".hidden.txt", "x");
  folder.write("b.zip", "x");
  folder.write("a.zip", "x");
  folder.make_folder("dir.zip");
  folder.make_folder("sub");
  folder.write("sub/inner", "x");
  ::symlink("/dev/null", folder.at("dev.txt").c_str());
  const std::pair<const char*, const char*> table[] = {
      {"quendar.txt", "QUENDAR.TXT"}, {"QUENDAR.TXT", "QUENDAR.TXT"}, {"*.zip", "A.ZIP"},
      {"hidden.txt", ""},              {"h*.txt", ""},                 {"dir.zip", ""},
      {"sub", ""},                     {"sub\\", "INNER"},             {"\\sub\\*", "INNER"},
      {"nodir\\*.*", ""},              {"..\\x", ""},                  {"missing", ""},
      {"dev.txt", ""},                 {"*.none", ""},
  };
  for (const auto& [pattern, found] : table) EXPECT_EQ(find_first(pattern), Text(found)) << pattern;
  EXPECT_EQ(code_of([] { find_first("a|b"); }), Code::bad_file_name);
  EXPECT_EQ(code_of([] { find_first("q:*.*"); }), Code::device_unavailable);
}

TEST_F(Files, FindFirstOfAnEmptyPatternLooksForAnyFile) {
  folder.make_folder("only_dir");
  EXPECT_EQ(find_first(""), Text());
  folder.write(".quendar.txt", "hidden");
  EXPECT_EQ(find_first(""), Text());
  EXPECT_EQ(find_first("quendar.txt"), Text());  // a hidden file of that name
  folder.write("zz.txt", "x");
  EXPECT_EQ(find_first(""), Text("ZZ.TXT"));
  EXPECT_EQ(find_first("C:\\"), Text("ZZ.TXT"));
}

TEST_F(Files, AHiddenFileCanStillBeOpenedByName) {
  folder.write(".secret.txt", "hidden line\r\n");
  open_input("secret.txt", 1);
  EXPECT_EQ(read_line(1), Text("hidden line"));
}

// Output is written carefully: never into an existing hidden file, through
// a symbolic link, into a file of more than one hard link or a device, nor
// outside the drive through a linked folder. Each row plants one such name
// and opens it for output.
TEST_F(Files, OutputNeverGoesThroughAHostileName) {
  ScratchFolder elsewhere("textrt-outside");
  const std::string outside = elsewhere.path() + "/OUTSIDE.TXT";
  enum class Plant { hidden_small, hidden_capitals, link_out, link_in, dangling, hard_link, device, folder_out,
                     folder_in, plain };
  struct Row {
    const char* what;
    Plant plant;
    const char* name;  // as the program gives it
    Code code;
  };
  const Row table[] = {
      {"a hidden file in small letters", Plant::hidden_small, "quendar.txt", Code::path_file_access_error},
      {"a hidden file in capitals", Plant::hidden_capitals, "QUENDAR.TXT", Code::path_file_access_error},
      {"a link to a file outside the drive", Plant::link_out, "quendar.txt", Code::path_file_access_error},
      {"a link to a file inside the drive", Plant::link_in, "quendar.txt", Code::path_file_access_error},
      {"a dangling link", Plant::dangling, "quendar.txt", Code::path_file_access_error},
      {"a second hard link of a file outside", Plant::hard_link, "quendar.txt", Code::path_file_access_error},
      {"a device", Plant::device, "quendar.txt", Code::path_file_access_error},
      {"a folder linked outside the drive", Plant::folder_out, "link\\quendar.txt", Code::path_not_found},
      {"a folder linked inside the drive", Plant::folder_in, "link\\quendar.txt", Code::none},
      {"a plain file", Plant::plain, "quendar.txt", Code::none},
  };
  for (const Row& row : table) {
    TempFolder here;
    write_file(outside, "outside\r\n");
    here.write("KEPT.TXT", "kept\r\n");
    here.make_folder("SUB");
    switch (row.plant) {
      case Plant::hidden_small: here.write(".quendar.txt", "kept\r\n"); break;
      case Plant::hidden_capitals: here.write(".QUENDAR.TXT", "kept\r\n"); break;
      case Plant::link_out: ::symlink(outside.c_str(), here.at("QUENDAR.TXT").c_str()); break;
      case Plant::link_in: ::symlink("KEPT.TXT", here.at("QUENDAR.TXT").c_str()); break;
      case Plant::dangling: ::symlink("NOT-THERE.TXT", here.at("QUENDAR.TXT").c_str()); break;
      case Plant::hard_link: ASSERT_EQ(::link(outside.c_str(), here.at("QUENDAR.TXT").c_str()), 0); break;
      case Plant::device:
        // A device of its own where devices can be made, a fifo otherwise.
        if (::mknod(here.at("QUENDAR.TXT").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
          ASSERT_EQ(::mkfifo(here.at("QUENDAR.TXT").c_str(), 0666), 0);
        }
        break;
      case Plant::folder_out: ::symlink(elsewhere.path().c_str(), here.at("LINK").c_str()); break;
      case Plant::folder_in: ::symlink("SUB", here.at("LINK").c_str()); break;
      case Plant::plain: here.write("QUENDAR.TXT", "old\r\n"); break;
    }
    const Code code = code_of([&] {
      open_output(bytes(row.name), 1);
      write_line(1, "written");
      close_file(1);
    });
    EXPECT_EQ(code, row.code) << row.what;
    EXPECT_EQ(read_file(outside), "outside\r\n") << row.what;
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/QUENDAR.TXT")) << row.what;
    EXPECT_EQ(here.read("KEPT.TXT"), "kept\r\n") << row.what;
    if (row.plant == Plant::hidden_small) {
      EXPECT_EQ(here.read(".quendar.txt"), "kept\r\n");
    }
    if (row.plant == Plant::hidden_capitals) {
      EXPECT_EQ(here.read(".QUENDAR.TXT"), "kept\r\n");
    }
    if (row.plant == Plant::folder_in) {
      EXPECT_EQ(here.read("SUB/QUENDAR.TXT"), "written\r\n");
    }
    if (row.plant == Plant::plain) {
      EXPECT_EQ(here.read("QUENDAR.TXT"), "written\r\n");
    }
    close_all();
  }
  folder.enter();
}

// Names that lead out of the drive are "Path not found" for every operation;
// links that stay inside work as before.
TEST_F(Files, EveryNameResolvesBeneathItsDrive) {
  ScratchFolder elsewhere("textrt-outside");
  write_file(elsewhere.path() + "/OUT.TXT", "outside\r\n");
  folder.write("SUB/IN.TXT", "inside\r\n");
  ::symlink(elsewhere.path().c_str(), folder.at("LINK").c_str());
  ::symlink((elsewhere.path() + "/OUT.TXT").c_str(), folder.at("OUT.TXT").c_str());
  ::symlink("SUB", folder.at("INLINK").c_str());
  ::symlink("SUB/IN.TXT", folder.at("IN.TXT").c_str());
  struct Row {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  const Row table[] = {
      {"input through a folder link out", [] { open_input("link\\out.txt", 1); }, Code::path_not_found},
      {"input through a file link out", [] { open_input("out.txt", 1); }, Code::path_not_found},
      {"delete through a folder link out", [] { delete_file("link\\out.txt"); }, Code::file_not_found},
      {"rename through a folder link out", [] { rename_file("link\\out.txt", "moved.txt"); }, Code::path_not_found},
      {"rename into a folder link out", [] { rename_file("sub\\in.txt", "link\\in.txt"); }, Code::path_not_found},
      {"input through a folder link in", [] { open_input("inlink\\in.txt", 1); }, Code::none},
      {"input through a file link in", [] { open_input("in.txt", 2); }, Code::none},
  };
  for (const Row& row : table) EXPECT_EQ(code_of(row.call), row.code) << row.what;
  EXPECT_EQ(read_line(1), Text("inside"));
  EXPECT_EQ(find_first("link\\*.*"), Text());
  EXPECT_EQ(find_first("out.txt"), Text());      // a link that leads out is no file of the drive
  EXPECT_EQ(find_first("in.txt"), Text("IN.TXT"));
  close_all();
  EXPECT_EQ(read_file(elsewhere.path() + "/OUT.TXT"), "outside\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder.at("MOVED.TXT")));
  EXPECT_TRUE(folder.exists("SUB/IN.TXT"));
}

// Every host name is reachable by its DOS name, the aliases included, for
// every operation; names the library creates are written in UTF-8.
TEST_F(Files, LongAndUtf8NamesAreReachedByTheirDosNames) {
  folder.write("my notes from 1994.txt", "notes\r\n");
  folder.write("caf\xc3\xa9.txt", "caf\x82\r\n");
  folder.write("doom_wads_collection.zip", "x");
  EXPECT_EQ(find_first("mynot~r0.txt"), Text("MYNOT~R0.TXT"));
  EXPECT_EQ(find_first("*.zip"), Text("DOOM_~8Q.ZIP"));
  open_input("mynot~r0.txt", 1);
  EXPECT_EQ(read_line(1), Text("notes"));
  open_input(bytes("caf\x82.txt"), 2);  // é typed as its byte: CAFÉ.TXT
  EXPECT_EQ(read_line(2), bytes("caf\x82"));
  close_all();
  rename_file("doom_~8q.zip", bytes("d\x81r.zip"));  // a rename gives the DOS name: DÜR.ZIP
  EXPECT_TRUE(folder.exists("D\xc3\x9cR.ZIP"));
  EXPECT_FALSE(folder.exists("doom_wads_collection.zip"));
  open_output(bytes("\x94l.txt"), 3);  // ÖL.TXT
  close_file(3);
  EXPECT_TRUE(folder.exists("\xc3\x96L.TXT"));
  delete_file("mynot~r0.txt");
  EXPECT_FALSE(folder.exists("my notes from 1994.txt"));
  EXPECT_EQ(code_of([] { open_input("mynot~r0.txt", 1); }), Code::file_not_found);
}

// A host name typed (no valid DOS name) reaches its file for every
// operation on an existing file; no file is created or written under one.
TEST_F(Files, AHostNameTypedReachesItsFileForEveryOperationOnAnExistingFile) {
  folder.write("my notes from 1994.txt", "notes\r\n");
  folder.write("Old Long Name.txt", "old");
  folder.write("a.txt", "A");
  open_input("my notes from 1994.txt", 1);
  EXPECT_EQ(read_line(1), Text("notes"));
  close_file(1);
  open_input("MY NOTES FROM 1994.TXT", 1);  // the one host name equal to it without regard to case
  EXPECT_EQ(read_line(1), Text("notes"));
  // Open under its host name, it is the file open under its alias too.
  EXPECT_EQ(code_of([] { open_output("mynot~r0.txt", 2); }), Code::file_already_open);
  close_file(1);
  EXPECT_EQ(find_first("my notes from 1994.txt"), Text("MYNOT~R0.TXT"));
  const std::pair<const char*, Code> refused[] = {
      {"my notes from 1994.txt", Code::bad_file_name},  // an existing file is not written under its host name
      {"a new long name.txt", Code::bad_file_name},     // nor a new one created
  };
  for (const auto& [name, code] : refused) EXPECT_EQ(code_of([&] { open_output(name, 2); }), code) << name;
  EXPECT_EQ(code_of([] { rename_file("a.txt", "another long name.txt"); }), Code::bad_file_name);
  EXPECT_EQ(code_of([] { rename_file("a.txt", "old long name.txt"); }), Code::file_already_exists);
  EXPECT_EQ(folder.read("my notes from 1994.txt"), "notes\r\n");
  EXPECT_FALSE(folder.exists("a new long name.txt"));
  rename_file("my notes from 1994.txt", "notes.txt");
  EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n");
  EXPECT_FALSE(folder.exists("my notes from 1994.txt"));
  delete_file("old long name.txt");
  EXPECT_FALSE(folder.exists("Old Long Name.txt"));
  EXPECT_EQ(code_of([] { open_input("old long name.txt", 1); }), Code::bad_file_name);  // gone: no host name, no DOS name
}

// A file's time and its numbered backup.

namespace {

FileTime host_time(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

TEST_F(Files, FileTimeIsTheHostFilesModificationTimeToTheNanosecond) {
  folder.write("game.zip", "x");
  folder.write("Super Tool.zip", "y");
  const FileTime times[] = {1'000'000'000'123'456'789, 0, 86'400'000'000'000, -1'500'000'000};
  for (const FileTime time : times) {
    set_file_time("GAME.ZIP", time);
    EXPECT_EQ(host_time(folder.at("game.zip")), time);
    EXPECT_EQ(file_time("game.zip"), time);
  }
  // Through an alias too.
  const std::string alias = find_first("SUPER*.ZIP").str();
  ASSERT_FALSE(alias.empty());
  set_file_time(bytes(alias), 1'234'567'890'000'000'001);
  EXPECT_EQ(host_time(folder.at("Super Tool.zip")), 1'234'567'890'000'000'001);
  EXPECT_EQ(file_time(bytes(alias)), 1'234'567'890'000'000'001);
}

TEST_F(Files, FileTimeFailuresHaveTheirCodes) {
  folder.write("real.txt", "x");
  folder.write("two.txt", "x");
  ASSERT_EQ(::link(folder.at("two.txt").c_str(), folder.at("second.txt").c_str()), 0);
  ASSERT_EQ(::symlink("real.txt", folder.at("link.txt").c_str()), 0);
  folder.make_folder("SUB");
  const FileTime before = host_time(folder.at("real.txt"));
  // call: (its code)
  const std::vector<std::pair<std::function<void()>, Code>> cases = {
      {[] { static_cast<void>(file_time("MISSING.TXT")); }, Code::file_not_found},
      {[] { static_cast<void>(file_time("*.TXT")); }, Code::bad_file_name},
      {[] { static_cast<void>(file_time("SUB")); }, Code::file_not_found},
      {[] { static_cast<void>(file_time("NOWHERE\\X.TXT")); }, Code::path_not_found},
      {[] { set_file_time("MISSING.TXT", 5); }, Code::file_not_found},
      {[] { set_file_time("LINK.TXT", 5); }, Code::path_file_access_error},
      {[] { set_file_time("TWO.TXT", 5); }, Code::path_file_access_error},
      {[] { static_cast<void>(keep_numbered_backup("MISSING.TXT")); }, Code::file_not_found},
      {[] { static_cast<void>(keep_numbered_backup("R*.TXT")); }, Code::bad_file_name},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(code_of(cases[i].first), cases[i].second) << i;
  EXPECT_EQ(host_time(folder.at("real.txt")), before);
  // A link inside the drive is read as what it points to.
  EXPECT_EQ(file_time("LINK.TXT"), before);
}

TEST_F(Files, NumberedBackupsAreNamedAsCpNamesThem) {
  folder.write("GAME.DIZ", "first");
  EXPECT_EQ(keep_numbered_backup("game.diz"), 1);
  EXPECT_FALSE(folder.exists("GAME.DIZ"));
  EXPECT_EQ(folder.read("GAME.DIZ.~1~"), "first");
  folder.write("GAME.DIZ", "second");
  EXPECT_EQ(keep_numbered_backup("GAME.DIZ"), 2);
  EXPECT_EQ(folder.read("GAME.DIZ.~2~"), "second");
  // The next is one more than the highest there, gaps and other names aside.
  folder.write("GAME.DIZ.~7~", "older");
  folder.write("GAME.DIZ.~x~", "no number");
  folder.write("GAME.DIZ.~08~", "no number either");
  folder.write("GAMES.DIZ.~9~", "another file's");
  folder.write("GAME.DIZ", "third");
  EXPECT_EQ(keep_numbered_backup("GAME.DIZ"), 8);
  EXPECT_EQ(folder.read("GAME.DIZ.~8~"), "third");
  EXPECT_EQ(folder.read("GAME.DIZ.~7~"), "older");
  // A host name seen under an alias keeps its own name in the backup.
  folder.write("Super Tool.diz", "long");
  const std::string alias = find_first("SUPER*.DIZ").str();
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(keep_numbered_backup(bytes(alias)), 1);
  EXPECT_EQ(folder.read("Super Tool.diz.~1~"), "long");
  EXPECT_FALSE(folder.exists("Super Tool.diz"));
}
