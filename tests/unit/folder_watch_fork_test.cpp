// Kept folders in a process forked without exec: what the fork looks up
// takes nothing from the process that forked it, and what that process
// looks up takes nothing from the fork. Each answers as a fresh read of the
// folder would.
#include "textrt/dosnames/folder_watch.h"
#include "textrt/probe/folder_watch_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "test_support.h"

using namespace textrt::dosnames;
using textrt::probe::keep_folders;
using textrt::probe::kept_folder_count;

namespace {

// A scratch folder on a file system whose changes are all noticed, and
// opened as a lookup opens one; empty when there is none.
class ScratchFolder {
 public:
  ScratchFolder() {
    for (const char* parent : {"/dev/shm", "/tmp"}) {
      struct statfs fs {};
      if (::statfs(parent, &fs) != 0 || !notices_every_change(static_cast<long>(fs.f_type))) continue;
      std::string pattern = std::string(parent) + "/textrt-fork-XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
      break;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] bool made() const { return !path_.empty(); }
  [[nodiscard]] std::string at(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

int open_folder(const std::string& path) { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The host name a lookup in the folder at path gives for dos_name, "<none>"
// when the folder is not kept.
std::string looked_up(const std::string& path, const std::string& dos_name) {
  const int fd = open_folder(path);
  const std::optional<std::string> host = kept_host_name(fd, dos_name);
  ::close(fd);
  return host.value_or("<none>");
}

void make_folder(const std::string& path, const std::string& file) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  write_file(path + "/" + file, "x");
}

// Kept folders start anew, and the one in the scratch folder is kept, so
// that our notice is there for a fork to inherit.
bool keeping_anew(const ScratchFolder& scratch) {
  keep_folders(false);
  keep_folders(true);
  return looked_up(scratch.at(""), "ANY.TXT") == "";
}

// A change to a kept folder, told to our notice; a fork looks up names
// before we do, and would read it there.
TEST(KeptFolderInAFork, TheForkReadsNothingOfOurs) {
  ScratchFolder scratch;
  if (!scratch.made()) GTEST_SKIP() << "no local file system for scratch folders";
  ASSERT_TRUE(keeping_anew(scratch));
  struct Case {
    const char* what;
    // Changes the kept folder at path; gives the path of the folder to
    // look in afterwards.
    std::function<std::string(const std::string& path)> change;
    const char* dos_name;
    const char* host_name;
  } cases[] = {
      {"a name made in it",
       [](const std::string& path) {
         write_file(path + "/made.txt", "x");
         return path;
       },
       "MADE.TXT", "made.txt"},
      {"a name removed from it",
       [](const std::string& path) {
         ::unlink((path + "/old.txt").c_str());
         return path;
       },
       "OLD.TXT", ""},
      {"the folder deleted and made anew",
       [](const std::string& path) {
         std::filesystem::remove_all(path);
         make_folder(path, "new.txt");
         return path;
       },
       "NEW.TXT", "new.txt"},
      {"the folder deleted and another made",
       [&scratch](const std::string& path) {
         std::filesystem::remove_all(path);
         make_folder(scratch.at("other"), "other.txt");
         return scratch.at("other");
       },
       "OTHER.TXT", "other.txt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = scratch.at("case" + std::to_string(n++));
    make_folder(path, "old.txt");
    ASSERT_EQ(looked_up(path, "OLD.TXT"), "old.txt") << c.what;
    const std::size_t kept = kept_folder_count();
    const std::string now = c.change(path);
    ASSERT_EQ(exit_status_in_child([&] { return looked_up(now, "ANY.TXT") == "" ? 0 : 1; }), 0) << c.what;
    EXPECT_EQ(looked_up(now, c.dos_name), c.host_name) << c.what;
    // A folder deleted is no longer kept: one in its place is kept instead.
    EXPECT_EQ(kept_folder_count(), kept) << c.what;
    std::filesystem::remove_all(now);
  }
}

// A folder the fork keeps, changed while we look up names: we would read
// what the fork's notice was told.
TEST(KeptFolderInAFork, WeReadNothingOfTheFork) {
  ScratchFolder scratch;
  if (!scratch.made()) GTEST_SKIP() << "no local file system for scratch folders";
  ASSERT_TRUE(keeping_anew(scratch));
  const std::string path = scratch.at("forks");
  make_folder(path, "old.txt");
  Pipe kept;
  Pipe changed;
  const pid_t fork = ::fork();
  if (fork == 0) {
    char byte = 0;
    const bool seen = looked_up(path, "OLD.TXT") == "old.txt";
    const bool told = ::write(kept.write_end(), "k", 1) == 1 && ::read(changed.read_end(), &byte, 1) == 1;
    ::_exit(seen && told && looked_up(path, "MADE.TXT") == "made.txt" ? 0 : 1);
  }
  ASSERT_GT(fork, 0);
  char byte = 0;
  ASSERT_EQ(::read(kept.read_end(), &byte, 1), 1);
  write_file(path + "/made.txt", "x");
  EXPECT_EQ(looked_up(scratch.at(""), "MADE.TXT"), "");
  ASSERT_EQ(::write(changed.write_end(), "c", 1), 1);
  int status = 0;
  while (::waitpid(fork, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fork answered from what it kept before";
}

}  // namespace
