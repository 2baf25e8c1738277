// The face of DOS names: each call's result, and the order in which its
// failures come, on files made in a temporary drive C:.
#include "textrt/dosnames/careful_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

using namespace textrt::dosnames;
using textrt::Code;

namespace {

// A check that lets every name through and notes what it was given.
struct NotingCheck {
  int calls = 0;
  std::string seen;
  Code above_root = Code::none;
  NameCheck check() {
    return [this](const FullName& name, Code above) {
      ++calls;
      seen = name.text();
      above_root = above;
      return Code::none;
    };
  }
};

// Reads what a descriptor holds from its start.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

class DosFace : public ::testing::Test {
 protected:
  TempFolder folder;
};

}  // namespace

TEST_F(DosFace, OpensAFileForInputInOneCall) {
  folder.write("Notes.txt", "first line\r\n");
  NotingCheck noting;
  Result<OpenedFile> opened = open_file("notes.txt", for_input, noting.check());
  ASSERT_TRUE(opened.ok()) << static_cast<int>(opened.code());
  EXPECT_EQ(opened->name.text(), "C:\\NOTES.TXT");
  EXPECT_TRUE(S_ISREG(opened->status.st_mode));
  EXPECT_EQ(opened->status.st_size, 12);
  EXPECT_EQ(read_all(opened->fd.get()), "first line\r\n");
  EXPECT_EQ(noting.calls, 1);
  EXPECT_EQ(noting.seen, "C:\\NOTES.TXT");
  EXPECT_EQ(noting.above_root, Code::none);
}

TEST_F(DosFace, RefusesForInputWhatIsNoRegularFile) {
  folder.make_folder("sub");
  ASSERT_EQ(::mkfifo(folder.at("PIPE").c_str(), 0600), 0);
  struct Row {
    const char* name;
    Code code;
  };
  const Row rows[] = {
      {"missing.txt", Code::file_not_found},
      {"none\\a.txt", Code::path_not_found},
      {"sub", Code::path_file_access_error},       // a folder by its name
      {"sub\\", Code::path_file_access_error},     // a folder by its path
      {"none\\", Code::path_not_found},            // a missing folder by its path
      {"pipe", Code::file_not_found},              // never waited on nor read
      {"*.txt", Code::bad_file_name},              // a wildcard
      {"a|b", Code::bad_file_name},                // a bad character
      {"q:a.txt", Code::device_unavailable},       // no such drive
  };
  for (const Row& row : rows) {
    NotingCheck noting;
    const Result<OpenedFile> opened = open_file(row.name, for_input, noting.check());
    EXPECT_EQ(opened.code(), row.code) << row.name;
    EXPECT_FALSE(opened.ok()) << row.name;
  }
}

TEST_F(DosFace, TheCallersCheckComesBetweenTheNameAndTheOpen) {
  folder.write("A.TXT", "a");
  // A failure of the name comes before the check, which is not called.
  NotingCheck bad;
  EXPECT_EQ(open_file("a*.txt", for_input, bad.check()).code(), Code::bad_file_name);
  EXPECT_EQ(bad.calls, 0);
  // The check's failure stops the open, before the file is looked for.
  const NameCheck refusing = [](const FullName&, Code) { return Code::file_already_open; };
  EXPECT_EQ(open_file("missing.txt", for_input, refusing).code(), Code::file_already_open);
  // A ".." above the root is handed to the check, and fails after it.
  NotingCheck above;
  EXPECT_EQ(open_file("..\\a.txt", for_input, above.check()).code(), Code::path_not_found);
  EXPECT_EQ(above.calls, 1);
  EXPECT_EQ(above.above_root, Code::path_not_found);
  EXPECT_EQ(above.seen, "C:\\A.TXT");
}

TEST_F(DosFace, OpensForOutputAsCarefulWritingDoes) {
  folder.write("OLD.TXT", "old");
  folder.write("LOCKED.TXT", "l");
  ASSERT_EQ(::chmod(folder.at("LOCKED.TXT").c_str(), 0444), 0);
  NotingCheck noting;
  Result<OpenedFile> made = open_file("new.txt", for_output(Writing::truncate), noting.check());
  ASSERT_TRUE(made.ok()) << static_cast<int>(made.code());
  EXPECT_TRUE(folder.exists("NEW.TXT"));
  EXPECT_TRUE(S_ISREG(made->status.st_mode));
  Result<OpenedFile> emptied = open_file("old.txt", for_output(Writing::truncate), noting.check());
  ASSERT_TRUE(emptied.ok());
  EXPECT_EQ(folder.read("OLD.TXT"), "");
  ASSERT_EQ(::symlink("OLD.TXT", folder.at("LINK.TXT").c_str()), 0);
  EXPECT_EQ(open_file("link.txt", for_output(Writing::keep), noting.check()).code(), Code::path_file_access_error);
  EXPECT_EQ(open_file("locked.txt", for_output(Writing::keep), noting.check()).code(), Code::path_file_access_error);
  EXPECT_EQ(folder.read("LOCKED.TXT"), "l");
  EXPECT_EQ(open_file("none\\a.txt", for_output(Writing::keep), noting.check()).code(), Code::path_not_found);
  EXPECT_EQ(open_file("c:\\", for_output(Writing::keep), noting.check()).code(), Code::path_file_access_error);
}

TEST_F(DosFace, FindsRegularFilesAndTheirHostPaths) {
  folder.write("PROG.EXE", "x");
  folder.make_folder("SUB");
  const Result<FullName> prog = full_name("prog.exe", Naming::dos_name);
  ASSERT_TRUE(prog.ok());
  const Result<Found> found = find_file(*prog);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->entry.host_name, "PROG.EXE");
  const Result<std::string> path = host_path(found->place);
  ASSERT_TRUE(path.ok());
  const Descriptor prog_file(::open(folder.at("PROG.EXE").c_str(), O_PATH | O_CLOEXEC));
  EXPECT_EQ(*path, real_path_of(prog_file.get()));
  // A folder is found, but is no file.
  const Result<FullName> sub = full_name("sub", Naming::dos_name);
  ASSERT_TRUE(sub.ok());
  EXPECT_TRUE(find(*sub).ok());
  EXPECT_EQ(find_file(*sub).code(), Code::file_not_found);
  // Every failure of the expansion is one, a ".." above the root too.
  EXPECT_EQ(full_name("..\\prog.exe", Naming::dos_name).code(), Code::path_not_found);
  EXPECT_EQ(full_name("a.b.c", Naming::dos_name).code(), Code::bad_file_name);
}

TEST_F(DosFace, AHostNameTypedIsFoundOnlyWhenAskedFor) {
  folder.write("long host name.text", "x");
  EXPECT_FALSE(full_name("long host name.text", Naming::dos_name).ok());
  const Result<FullName> typed = full_name("long host name.text", Naming::or_host_name);
  ASSERT_TRUE(typed.ok());
  EXPECT_TRUE(typed->typed_host);
  const Result<Found> found = find_file(*typed);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->entry.host_name, "long host name.text");
  // No file is made or written under a host name typed.
  NotingCheck noting;
  EXPECT_EQ(open_file("long host name.text", for_output(Writing::keep), noting.check()).code(), Code::bad_file_name);
  EXPECT_EQ(new_place(*typed).code(), Code::bad_file_name);
}

TEST_F(DosFace, MakesAndRemovesFolders) {
  folder.write("FILE.TXT", "x");
  struct Row {
    const char* name;
    Code code;
  };
  const Row rows[] = {
      {"new", Code::none},
      {"new", Code::path_file_access_error},       // there now
      {"file.txt", Code::path_file_access_error},  // a file of that name
      {"c:\\", Code::path_file_access_error},      // the root
      {"none\\new", Code::path_not_found},
  };
  for (const Row& row : rows) {
    const Result<FullName> name = full_name(row.name, Naming::dos_name);
    ASSERT_TRUE(name.ok()) << row.name;
    EXPECT_EQ(make_folder(*name), row.code) << row.name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(folder.at("NEW").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  folder.write("NEW/INSIDE.TXT", "x");
  const Result<FullName> made = full_name("new", Naming::dos_name);
  const Result<Found> found = find(*made);
  ASSERT_TRUE(found.ok());
  EXPECT_NE(remove_folder(found->place), Code::none);  // not empty
  const Result<FullName> inside = full_name("new\\inside.txt", Naming::dos_name);
  const Result<Found> file = find(*inside);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(remove(file->place), Code::none);
  EXPECT_EQ(remove_folder(found->place), Code::none);
  EXPECT_FALSE(folder.exists("NEW"));
}

TEST_F(DosFace, ListsAndRenamesNeverReplacing) {
  folder.write("A.TXT", "a");
  folder.write("B.TXT", "b");
  const Result<FullName> all = full_name("*.txt", Naming::dos_name);
  ASSERT_TRUE(all.ok());
  const Result<FolderEntries> listing = list(*all);
  ASSERT_TRUE(listing.ok());
  std::vector<std::string> names;
  for (const Entry& entry : listing->entries) names.push_back(entry.dos_name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(list(*full_name("none\\*.*", Naming::dos_name)).code(), Code::path_not_found);
  const Result<Found> a = find(*full_name("a.txt", Naming::dos_name));
  const Result<Found> b = find(*full_name("b.txt", Naming::dos_name));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(rename(a->place, b->place), Code::file_already_exists);
  EXPECT_EQ(folder.read("B.TXT"), "b");
  const Result<HostPlace> c = new_place(*full_name("c.txt", Naming::dos_name));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(rename(a->place, *c), Code::none);
  EXPECT_EQ(folder.read("C.TXT"), "a");
  EXPECT_FALSE(folder.exists("A.TXT"));
  const Result<HostPlace> root = folder_of(*full_name("c:\\x", Naming::dos_name));
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root->beneath, "");
}

TEST_F(DosFace, RemovesAnEntryOnlyWhileItIsStillTheSameFile) {
  folder.write("OUT.TXT", "written");
  struct stat was {};
  ASSERT_EQ(::stat(folder.at("OUT.TXT").c_str(), &was), 0);
  const Result<Found> out = find(*full_name("out.txt", Naming::dos_name));
  ASSERT_TRUE(out.ok());
  // Another file put in its place meanwhile stays.
  ASSERT_EQ(::rename(folder.at("OUT.TXT").c_str(), folder.at("KEPT.TXT").c_str()), 0);
  folder.write("OUT.TXT", "another");
  EXPECT_EQ(remove_if_same(out->place, was), Code::file_not_found);
  EXPECT_EQ(folder.read("OUT.TXT"), "another");
  // A link to the file is not the file: the link stays, and so does it.
  ASSERT_EQ(::unlink(folder.at("OUT.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("KEPT.TXT", folder.at("OUT.TXT").c_str()), 0);
  EXPECT_EQ(remove_if_same(out->place, was), Code::file_not_found);
  EXPECT_TRUE(folder.exists("OUT.TXT"));
  EXPECT_TRUE(folder.exists("KEPT.TXT"));
  // The very file goes.
  ASSERT_EQ(::unlink(folder.at("OUT.TXT").c_str()), 0);
  ASSERT_EQ(::rename(folder.at("KEPT.TXT").c_str(), folder.at("OUT.TXT").c_str()), 0);
  EXPECT_EQ(remove_if_same(out->place, was), Code::none);
  EXPECT_FALSE(folder.exists("OUT.TXT"));
}
