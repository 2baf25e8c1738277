// Paths resolved beneath a drive's root: links that stay inside are
// followed, those that lead out fail with EXDEV; the kernel's resolution and
// the walk it falls back to agree on every row.
#include "textrt/dosnames/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "test_support.h"

using namespace textrt::dosnames;

namespace {

// Runs one table of paths through open_beneath, open_beneath_by_walk and open_place and expects
// the same outcome from each. A row holds either contents with error 0 or nullptr with an errno,
// which outcome() turns an opened descriptor into for comparison. The first test builds a drive
// folder with a file beside it and links that stay in or lead out. The others check that creating
// a file obeys the same border, and how a HostPlace splits and joins its path without touching the
// disk.
struct Row {
  const char* path;
  int flags;
  const char* holds;  // what the file opened holds, or nullptr when the open fails
  int error;          // errno of a failed open
};

// What opening a path gives: the file's contents, or the errno.
std::pair<std::string, int> outcome(int fd) {
  // errno is taken at once, before another call can change it.
  if (fd < 0) return {"", errno};
  std::string contents;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) contents.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return {contents, 0};
}

}  // namespace

TEST(Beneath, LinksAreFollowedWhileTheyStayInsideTheDrive) {
  ScratchFolder root("beneath");
  const std::string drive = root.path() + "/drive";
  write_file(drive + "/file.txt", "file");
  write_file(drive + "/sub/inner.txt", "inner");
  write_file(root.path() + "/outside.txt", "outside");
  // symlink() stores its target as plain text and does not look for it, so the dangling link and
  // the two that name each other can be made in any order.
  const std::pair<std::string, std::string> links[] = {
      {"rel_inside", "sub/inner.txt"},
      {"sub/up", "../file.txt"},
      {"rel_up_inside", "sub/../file.txt"},
      {"abs_inside", drive + "/file.txt"},
      {"abs_drive", drive},
      {"rel_out", "../outside.txt"},
      {"abs_out", root.path() + "/outside.txt"},
      {"dir_out", ".."},
      {"dir_in", "sub"},
      {"here", "."},
      {"dangling", "nowhere"},
      {"loop_a", "loop_b"},
      {"loop_b", "loop_a"},
      {"chain", "rel_inside"},
      {"sub/deep_out", "../../outside.txt"},
      {"magic", "/proc/self/root/etc/hostname"},
  };
  for (const auto& [name, target] : links) ASSERT_EQ(::symlink(target.c_str(), (drive + "/" + name).c_str()), 0) << name;

  // outside.txt exists, so an EXDEV row shows a refusal at the border and not a missing file. For
  // example, dir_out/outside.txt goes through ".." to the folder above the drive, where the file
  // is. abs_drive/sub/inner.txt starts with an absolute target too, but one that lands on the
  // drive itself, so it opens.
  const Row table[] = {
      {"file.txt", O_RDONLY, "file", 0},
      {"sub/inner.txt", O_RDONLY, "inner", 0},
      {"sub/../file.txt", O_RDONLY, "file", 0},
      {"rel_inside", O_RDONLY, "inner", 0},
      {"sub/up", O_RDONLY, "file", 0},
      {"rel_up_inside", O_RDONLY, "file", 0},
      {"abs_inside", O_RDONLY, "file", 0},
      {"abs_drive/sub/inner.txt", O_RDONLY, "inner", 0},
      {"dir_in/inner.txt", O_RDONLY, "inner", 0},
      {"here/here/file.txt", O_RDONLY, "file", 0},
      {"chain", O_RDONLY, "inner", 0},
      {"rel_out", O_RDONLY, nullptr, EXDEV},
      {"abs_out", O_RDONLY, nullptr, EXDEV},
      {"dir_out/outside.txt", O_RDONLY, nullptr, EXDEV},
      {"sub/deep_out", O_RDONLY, nullptr, EXDEV},
      {"../outside.txt", O_RDONLY, nullptr, EXDEV},
      {"sub/../../outside.txt", O_RDONLY, nullptr, EXDEV},
      {"magic", O_RDONLY, nullptr, EXDEV},
      {"dangling", O_RDONLY, nullptr, ENOENT},
      {"missing.txt", O_RDONLY, nullptr, ENOENT},
      {"loop_a", O_RDONLY, nullptr, ELOOP},
      {"rel_inside", O_RDONLY | O_NOFOLLOW, nullptr, ELOOP},      // the last link is not followed
      {"dir_in/inner.txt", O_RDONLY | O_NOFOLLOW, "inner", 0},    // a link on the way is
      {"file.txt/x", O_RDONLY, nullptr, ENOTDIR},
  };
  // O_PATH gives a descriptor that serves only as the starting point of a lookup; the folder
  // cannot be read through it.
  const Descriptor root_fd(::open(drive.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root_fd.valid());
  for (const Row& row : table) {
    // A failed open comes back from outcome() as an empty string with its errno, so a nullptr must
    // become "" here for the pairs to be equal.
    const auto expected = std::make_pair(std::string(row.holds != nullptr ? row.holds : ""), row.error);
    EXPECT_EQ(outcome(open_beneath(root_fd.get(), row.path, row.flags)), expected) << row.path;
    EXPECT_EQ(outcome(open_beneath_by_walk(root_fd.get(), row.path, row.flags)), expected) << "walk " << row.path;
    const HostPlace place{.root = drive, .beneath = row.path};
    EXPECT_EQ(outcome(open_place(place, row.flags)), expected) << "place " << row.path;
  }
}

TEST(Beneath, NewFilesAreMadeInsideOnly) {
  ScratchFolder root("beneath");
  const std::string drive = root.path() + "/drive";
  write_file(drive + "/sub/keep", "");
  ASSERT_EQ(::symlink("..", (drive + "/up").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (drive + "/in").c_str()), 0);
  const Descriptor root_fd(::open(drive.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root_fd.valid());
  // With O_EXCL an existing file fails the open, so the loop removes NEW before each round;
  // otherwise the second function would meet the file the first one made.
  const int create = O_WRONLY | O_CREAT | O_EXCL;
  for (auto open : {open_beneath, open_beneath_by_walk}) {
    ::unlink((drive + "/sub/NEW").c_str());
    // up links to "..", so this name would put NEW beside the drive folder. The next check looks
    // there, since an error alone would not prove that nothing was made.
    EXPECT_EQ(outcome(open(root_fd.get(), "up/NEW", create, 0644)).second, EXDEV);
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/NEW"));
    const int fd = open(root_fd.get(), "in/NEW", create, 0644);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(std::filesystem::exists(drive + "/sub/NEW"));
  }
}

TEST(Beneath, PlacesNameTheirFolderAndLastComponent) {
  const HostPlace place{.root = "/srv/d", .beneath = "SUB/my file.txt"};
  EXPECT_EQ(place.path(), "/srv/d/SUB/my file.txt");
  EXPECT_EQ(place.name(), "my file.txt");
  EXPECT_EQ(place.folder().beneath, "SUB");
  // The folder of a single component is the empty string, which stands for the root itself. Its
  // path is then the root with no slash at the end, and below() adds exactly one.
  EXPECT_EQ(place.folder().folder().beneath, "");
  EXPECT_EQ(place.folder().folder().path(), "/srv/d");
  EXPECT_EQ((HostPlace{.root = "/srv/d", .beneath = ""}.below("x").path()), "/srv/d/x");
}
