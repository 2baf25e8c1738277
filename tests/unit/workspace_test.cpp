// The adapters' work folder, the plain files found in it, and a file put
// into place without ever replacing another or writing through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/adapters/workspace.h"
#include "test_support.h"

namespace {

// Runs the workspace functions on real files in a fresh TempFolder for each test or table row,
// then looks at the disk as well as at the results. The Workspace tests let the object go out of
// scope to see what its destructor removes. The table tests build one situation per row, make the
// call and compare. This helper uses lstat, which looks at a link itself, so a dangling link still
// counts as one and a missing path gives false.
bool is_link(const std::string& path) {
  struct stat status{};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(Workspace, FirstFolderIsTheWorkFolderWhenItHoldsExtractionsOnly) {
  TempFolder folder;
  std::string work;
  {
    // The inner scope ends before the last check, so the destructor has run by then. The path
    // stays empty until the first new_folder call.
    dos::Workspace workspace;
    EXPECT_TRUE(workspace.path().empty());
    const std::string first = workspace.new_folder(dos::WorkFolderHolds::extractions_only);
    work = workspace.path();
    EXPECT_EQ(first, work);
    EXPECT_EQ(work.rfind("./.textrt-", 0), 0u) << work;  // hidden from the DOS side
    // The first call handed out the work folder itself and used no number, so counting starts at 1
    // here.
    EXPECT_EQ(workspace.new_folder(dos::WorkFolderHolds::extractions_only), work + "/1");
    EXPECT_EQ(workspace.new_folder(dos::WorkFolderHolds::extractions_only), work + "/2");
  }
  EXPECT_FALSE(folder.exists(work));
}

TEST(Workspace, FirstFolderIsOneOfItsOwnBesideOtherFiles) {
  TempFolder folder;
  dos::Workspace workspace;
  const std::string first = workspace.new_folder(dos::WorkFolderHolds::more_than_extractions);
  EXPECT_FALSE(workspace.path().empty());
  // With other files expected in the work folder, even the first extraction gets a numbered folder
  // below it.
  EXPECT_EQ(first, workspace.path() + "/1");
}

TEST(Workspace, GoesWithAllItHoldsButNothingALinkPointsTo) {
  TempFolder folder;
  folder.write("outside.txt", "kept");
  std::string work;
  {
    dos::Workspace workspace;
    const std::string extraction = workspace.new_folder(dos::WorkFolderHolds::more_than_extractions);
    work = workspace.path();
    folder.write(extraction + "/part.txt", "x");
    folder.make_folder(extraction + "/deep/er");
    // A removal that followed this link would reach outside.txt. The work path starts with "./",
    // so this call depends on the process's current folder, unlike the calls that go through the
    // TempFolder.
    ASSERT_EQ(symlink(folder.at("outside.txt").c_str(), (work + "/link").c_str()), 0);
  }
  EXPECT_FALSE(folder.exists(work));
  EXPECT_EQ(folder.read("outside.txt"), "kept");
}

TEST(Workspace, EmptyFolderKeepsTheFolder) {
  TempFolder folder;
  folder.make_folder("work/inner");
  folder.write("work/inner/a.txt", "a");
  folder.write("work/b.txt", "b");
  dos::empty_folder(folder.at("work"));
  EXPECT_TRUE(folder.exists("work"));
  EXPECT_FALSE(folder.exists("work/inner"));
  EXPECT_FALSE(folder.exists("work/b.txt"));
}

TEST(PlainFilesIn, TrustsPlainFilesOfTheirOwnOnly) {
  enum class Extra { none, empty_folder, link, hard_link, fifo };
  struct Case {
    Extra extra;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {Extra::none, true}, {Extra::empty_folder, true}, {Extra::link, false}, {Extra::hard_link, false},
      {Extra::fifo, false},
  };
  for (const Case& test : cases) {
    TempFolder folder;
    folder.make_folder("out");
    folder.write("out/FILE_ID.DIZ", "12345");
    switch (test.extra) {
      case Extra::none: break;
      case Extra::empty_folder: folder.make_folder("out/docs"); break;
      case Extra::link: ASSERT_EQ(symlink("/etc/passwd", folder.at("out/x").c_str()), 0); break;
      // The second name lies outside the folder being listed, so only the link count of
      // FILE_ID.DIZ can give it away.
      case Extra::hard_link: ASSERT_EQ(link(folder.at("out/FILE_ID.DIZ").c_str(), folder.at("twin").c_str()), 0); break;
      // Opening a fifo to read can block until a writer comes, so code that opens entries before
      // checking their type could hang here.
      case Extra::fifo: ASSERT_EQ(mkfifo(folder.at("out/x").c_str(), 0600), 0); break;
    }
    std::vector<dos::ExtractedFile> found;
    EXPECT_EQ(dos::plain_files_in(folder.at("out"), found), test.trusted) << static_cast<int>(test.extra);
    if (test.trusted) {
      // The empty folder is accepted but not listed, so both trusted rows find just the one file.
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].name, "FILE_ID.DIZ");
      EXPECT_EQ(found[0].size, 5u);
    }
  }
}

TEST(PutIntoPlace, ReplacesOnlyWhereAllowedAndNeverThroughALink) {
  enum class There { nothing, file, link };
  struct Case {
    dos::Placing placing;
    There there;
    dos::Placed placed;
    std::string target_holds;  // what reading the target gives afterwards
  };
  const std::vector<Case> cases = {
      {dos::Placing::new_file, There::nothing, dos::Placed::done, "extracted"},
      {dos::Placing::new_file, There::file, dos::Placed::exists, "old"},
      {dos::Placing::new_file, There::link, dos::Placed::exists, "old"},
      {dos::Placing::over_existing, There::file, dos::Placed::done, "extracted"},
      {dos::Placing::over_existing, There::link, dos::Placed::done, "extracted"},
  };
  for (const Case& test : cases) {
    const std::string label = std::to_string(static_cast<int>(test.placing)) + "/" +
                              std::to_string(static_cast<int>(test.there));
    TempFolder folder;
    folder.write("x1", "extracted");
    // The set-user-ID bit and the owner-only permissions both differ from the 0644 expected later,
    // so a mode carried over with the file would show.
    ASSERT_EQ(chmod(folder.at("x1").c_str(), 04700), 0);
    folder.write("OLD.TXT", "old");
    if (test.there == There::file) folder.write("FILE.TXT", "old");
    if (test.there == There::link) {
      // The relative target resolves in the link's own folder, so reading FILE.TXT gives "old"
      // until the link itself is replaced.
      ASSERT_EQ(symlink("OLD.TXT", folder.at("FILE.TXT").c_str()), 0);
    }
    EXPECT_EQ(dos::put_into_place(folder.at("x1"), {.root = folder.path(), .beneath = "FILE.TXT"}, test.placing), test.placed) << label;
    EXPECT_EQ(folder.read("FILE.TXT"), test.target_holds) << label;
    EXPECT_EQ(folder.read("OLD.TXT"), "old") << label;  // what a link points to stays
    const bool moved = test.placed == dos::Placed::done;
    EXPECT_EQ(folder.exists("x1"), !moved) << label;
    if (moved) {
      struct stat status{};
      // With stat, a link left in place would pass as the regular file it points to; lstat tells
      // them apart.
      ASSERT_EQ(lstat(folder.at("FILE.TXT").c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode)) << label;
      EXPECT_EQ(status.st_mode & 07777, 0644u) << label;  // no modes from the archive
    } else {
      // A refused placing leaves the target as it was: a file stays a file and a link stays a
      // link.
      EXPECT_EQ(is_link(folder.at("FILE.TXT")), test.there == There::link) << label;
    }
  }
}

TEST(PutIntoPlace, FailsWhereNoFileCanBe) {
  TempFolder folder;
  folder.write("x1", "extracted");
  // Cleared first, so that the ENOENT checked below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_EQ(dos::put_into_place(folder.at("x1"), {.root = folder.path(), .beneath = "MISSING/FILE.TXT"},
                                dos::Placing::new_file),
            dos::Placed::failed);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(folder.read("x1"), "extracted");
}

}  // namespace
