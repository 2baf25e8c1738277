// A text file opened to be written at its end: what it held stays, a
// missing one is made, and the careful open and its codes are an output's.
#include "textrt/append_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "test_support.h"
#include "textrt/files.h"

using namespace textrt;

namespace {

class AppendFiles : public ::testing::Test {
 protected:
  // File numbers outlive a single test, so all are closed even when a test stops half way.
  // TearDown runs before the members are destroyed, so this happens while the folder still exists.
  void TearDown() override { close_all(); }
  TempFolder folder;
};

TEST_F(AppendFiles, LinesGoAfterWhatTheFileHolds) {
  folder.write("LOG.TXT", "first\r\n");
  // The name is matched without regard to case: LOG.TXT is continued and no second file is made.
  open_append("log.txt", 1);
  write_line(1, "second");
  close_file(1);
  open_append("LOG.TXT", 1);
  close_file(1);  // opened and closed: nothing goes
  open_append("LOG.TXT", 1);
  write_line(1, "third");
  close_file(1);
  EXPECT_EQ(folder.read("LOG.TXT"), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(AppendFiles, AMissingFileIsMadeInCapitals) {
  open_append("new.log", 1);
  write_line(1, "one");
  close_file(1);
  EXPECT_EQ(folder.read("NEW.LOG"), "one\r\n");
}

TEST_F(AppendFiles, WhatAnotherWriterAddedMeanwhileStays) {
  folder.write("SHARED.LOG", "a\r\n");
  open_append("SHARED.LOG", 1);
  // The file grows while it is open here. The next line has to go to the end as it is at that
  // moment; a position remembered from the open would overwrite the other writer's text.
  write_file(folder.at("SHARED.LOG"), "a\r\nb from elsewhere\r\n");
  write_line(1, "c");
  close_file(1);
  EXPECT_EQ(folder.read("SHARED.LOG"), "a\r\nb from elsewhere\r\nc\r\n");
}

TEST_F(AppendFiles, TheOpenIsAsCarefulAsAnOutputs) {
  folder.write(".hidden.log", "h");
  folder.write("REAL.LOG", "r");
  ::symlink("REAL.LOG", folder.at("LINK.LOG").c_str());
  folder.write("RO.LOG", "ro");
  ::chmod(folder.at("RO.LOG").c_str(), 0444);
  folder.write("OPEN.LOG", "o");
  folder.write("my.log.txt", "m");
  // Serves two cases: OPEN.LOG is a file already open under another number, and 5 is a number
  // already in use.
  open_input("OPEN.LOG", 5);
  struct Case {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  // "my.log.txt" exists but has two dots and is no DOS name, so it is refused as a bad name and
  // not as a file out of reach.
  const Case cases[] = {
      {"a hidden file", [] { open_append("HIDDEN.LOG", 1); }, Code::path_file_access_error},
      {"a link", [] { open_append("LINK.LOG", 1); }, Code::path_file_access_error},
      {"a read-only file", [] { open_append("RO.LOG", 1); }, Code::path_file_access_error},
      {"a file open elsewhere", [] { open_append("OPEN.LOG", 1); }, Code::file_already_open},
      {"a number in use", [] { open_append("X.LOG", 5); }, Code::file_already_open},
      {"a wildcard", [] { open_append("*.LOG", 1); }, Code::bad_file_name},
      {"number 0", [] { open_append("X.LOG", 0); }, Code::bad_file_name_or_number},
      {"a folder that is not there", [] { open_append("NONE\\X.LOG", 1); }, Code::path_not_found},
      {"a host file typed by its host name", [] { open_append("my.log.txt", 1); }, Code::bad_file_name},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.call), c.code) << c.what;
  // A refused open must not have emptied or changed anything.
  EXPECT_EQ(folder.read(".hidden.log"), "h");
  EXPECT_EQ(folder.read("REAL.LOG"), "r");
  EXPECT_EQ(folder.read("RO.LOG"), "ro");
  EXPECT_EQ(folder.read("my.log.txt"), "m");
}

}  // namespace
