// The drive table (from the start folder and TEXTRT_DRIVES) and the system
// folder: looked for beside the program, then under the install prefixes,
// and found by each program from its own place.
#include "textrt/dosnames/drives.h"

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
#include "textrt/system/errno_codes.h"

#include "textrt/dosnames/dos_names.h"

using namespace textrt::dosnames;
using dos_names_fixture::DosNames;
using textrt::Code;

namespace {

TEST_F(DosNames, DriveTableComesFromTheStartFolderAndTheSetting) {
  ::setenv("TEXTRT_DRIVES", "D=/srv/files/;e=rel;bad;C=/elsewhere;Z=/elsewhere;F=", 1);
  init_drives();
  EXPECT_EQ(drive_root('C'), folder.path());
  EXPECT_EQ(drive_root('c'), folder.path());
  EXPECT_EQ(drive_root('D'), "/srv/files");
  EXPECT_EQ(drive_root('E'), folder.path() + "/rel");
  EXPECT_EQ(drive_root('F'), "");
  EXPECT_EQ(drive_root('B'), "");
  EXPECT_EQ(drive_root('Z'), system_folder());
  FullName full;
  EXPECT_EQ(expand_name("f:x", full), Code::device_unavailable);
  EXPECT_EQ(expand_name("e:x", full), Code::none);
}

// The places a program looks for the system folder: libexec/textrt beside
// its bin folder, its own folder, then libexec/textrt of the tree the
// library is installed in (before an install, the prefix the build was
// configured with) and under the package's prefix, each once, and last the
// folder TEXTRT_SYSTEM_FOLDER names; each without "." and "..".
TEST(SystemFolder, IsLookedForBesideTheProgramThenUnderTheInstallPrefixes) {
  namespace fs = std::filesystem;
  const fs::path own_path = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string own = own_path.string();
  std::vector<std::string> expected = {own_path.parent_path().string() + "/libexec/textrt", own,
                                       std::string(TEXTRT_INSTALL_PREFIX) + "/libexec/textrt"};
  const std::string package = std::string(TEXTRT_PACKAGE_PREFIX) + "/libexec/textrt";
  if (package != expected.back()) expected.push_back(package);
  EXPECT_EQ(system_folder_places(), expected);
  // Last, the folder the setting names.
  ::setenv("TEXTRT_SYSTEM_FOLDER", "/opt/textrt/libexec/textrt/", 1);
  expected.push_back("/opt/textrt/libexec/textrt");
  EXPECT_EQ(system_folder_places(), expected);
  ::setenv("TEXTRT_SYSTEM_FOLDER", "", 1);
  expected.pop_back();
  EXPECT_EQ(system_folder_places(), expected);
  // setting: the place it adds
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"/opt//textrt/./libexec/../libexec/textrt/", "/opt/textrt/libexec/textrt"},
      {"/../../opt/x", "/opt/x"},
      {"tools/../system", "system"},
      {"../system/", "../system"},
  };
  for (const auto& [setting, place] : settings) {
    ::setenv("TEXTRT_SYSTEM_FOLDER", setting.c_str(), 1);
    const std::vector<std::string> places = system_folder_places();
    EXPECT_EQ(places.back(), place) << setting;
  }
  // A place named twice is looked in once.
  ::setenv("TEXTRT_SYSTEM_FOLDER", (own + "/./").c_str(), 1);
  EXPECT_EQ(system_folder_places(), expected);
  ::unsetenv("TEXTRT_SYSTEM_FOLDER");
}

// Where a program away from any libexec/textrt of its own finds the system
// folder on this machine: under an install prefix that holds the
// interpreter, else nowhere.
std::string installed_system_folder() {
  namespace fs = std::filesystem;
  for (const std::string prefix : {TEXTRT_INSTALL_PREFIX, TEXTRT_PACKAGE_PREFIX}) {
    const std::string place = prefix + "/libexec/textrt";
    if (fs::is_regular_file(place + "/command")) return fs::canonical(place).string();
  }
  return "";
}

// A program copied into a folder finds the system drive from where it lies:
// libexec/textrt beside its bin folder, else its own folder, the first that
// holds the interpreter; a libexec/textrt without it does not count. A
// child started in the same directory sees the same C:.
TEST_F(DosNames, EachProgramFindsTheSystemFolderFromItsOwnPlace) {
  const std::string program = std::string(TEXTRT_TEST_PROGRAMS) + "/files_drive_table";
  namespace fs = std::filesystem;
  folder.make_folder("tree/bin");
  folder.make_folder("tree/libexec/textrt");
  folder.write("tree/libexec/textrt/command", "");
  folder.make_folder("alone");
  folder.write("alone/command", "");
  folder.make_folder("bare");
  folder.make_folder("empty/bin");
  folder.make_folder("empty/libexec/textrt");
  fs::copy_file(program, folder.at("tree/bin/prog"));
  fs::copy_file(program, folder.at("alone/prog"));
  fs::copy_file(program, folder.at("bare/prog"));
  fs::copy_file(program, folder.at("empty/bin/prog"));
  ::setenv("TEXTRT_DRIVES", "D=/srv/files", 1);
  const std::string expected_c = "C=" + folder.path() + "\nD=/srv/files\n";
  const struct {
    const char* program;
    std::string system_folder;
  } rows[] = {
      {"tree/bin/prog", folder.at("tree/libexec/textrt")},
      {"alone/prog", folder.at("alone")},
      {"bare/prog", installed_system_folder()},
      {"empty/bin/prog", installed_system_folder()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(run_captured({folder.at(row.program)}).output, expected_c + "Z=" + row.system_folder + "\n")
        << row.program;
  }
}

}  // namespace
