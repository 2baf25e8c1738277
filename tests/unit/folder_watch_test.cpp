// Folders kept in memory: a kept folder answers every lookup as a fresh read
// of it would while another process changes it at random; the file systems
// it is kept on; a folder that goes is no longer kept; and the hand-over to a
// program started, which sees what changed in between, is refused under
// another watch, and is never passed on to the programs that one starts.
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_handover.h"
#include "textrt/dosnames/folder_watch.h"
#include "textrt/probe/folder_watch_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/system/spawn.h"

using namespace textrt::dosnames;
using textrt::probe::keep_folders;
using textrt::probe::kept_folder_count;

namespace {

// A scratch folder on a file system whose changes are all noticed: /dev/shm
// or /tmp, whichever is one; empty when neither is.
std::string noticed_scratch_parent() {
  for (const char* parent : {"/dev/shm", "/tmp"}) {
    struct statfs fs {};
    if (::statfs(parent, &fs) == 0 && notices_every_change(static_cast<long>(fs.f_type)) &&
        ::access(parent, W_OK) == 0)
      return parent;
  }
  return {};
}

class NoticedFolder {
 public:
  explicit NoticedFolder(const std::string& parent) {
    std::string pattern = parent + "/textrt-watch-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  ~NoticedFolder() {
    ::close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  NoticedFolder(const NoticedFolder&) = delete;
  NoticedFolder& operator=(const NoticedFolder&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  int fd_ = -1;
};

// A noticed scratch folder that is the current folder while it lives.
class CurrentNoticedFolder : public NoticedFolder {
 public:
  explicit CurrentNoticedFolder(const std::string& parent) : NoticedFolder(parent) {
    char old[PATH_MAX];
    old_ = ::getcwd(old, sizeof old) ? old : "/";
    if (::chdir(path().c_str()) != 0) std::abort();
  }
  ~CurrentNoticedFolder() { [[maybe_unused]] const int ignored = ::chdir(old_.c_str()); }
  void write(const std::string& name) const { write_file(at(name), "x"); }

 private:
  std::string old_;
};

// What a fresh read of the folder says a DOS name reaches.
std::string fresh_host_name(int folder_fd, const std::string& dos_name) {
  FolderNames names;
  if (names.read(folder_fd) != textrt::Code::none) return "<unreadable>";
  return host_name_seen_as(names.names(), dos_name);
}

// The DOS names worth asking for: each pool name's spelling, every name the
// folder shows now (aliases included), and some that are not there.
std::vector<std::string> names_to_ask(int folder_fd, const std::vector<std::string>& pool) {
  std::set<std::string> asked{"NOPE.TXT", "SUPERT~ZZ.ZIP", "FILE_ID.DIZ", "DESC.SDI"};
  for (const std::string& name : pool) {
    if (const std::optional<std::string> spelled = dos_spelling(name)) asked.insert(*spelled);
  }
  FolderNames names;
  if (names.read(folder_fd) == textrt::Code::none) {
    for (const SeenName& seen : seen_names(names.names())) asked.insert(seen.dos_name);
  }
  return {asked.begin(), asked.end()};
}

// Host names that meet every rule of the view: plain names, twins in case,
// hidden ones, names of two bytes per character, and long names of one
// prefix whose aliases compete.
std::vector<std::string> name_pool() {
  std::vector<std::string> pool{"A.TXT",        "b.zip",          "DUP.ZIP",       "dup.zip",
                                "Dup.Zip",      ".DUP.ZIP",       ".hidden",       "caf\xc3\xa9.zip",
                                "CAF\xc3\x89.ZIP", "my notes 1994.txt", "a.b.c.zip", "README",
                                "SUPERT~1.ZIP", "FILE_ID.DIZ",    "file_id.diz",   "Desc.Sdi"};
  for (int i = 0; i < 12; ++i) pool.push_back("Super Tool " + std::to_string(i) + ".zip");
  // A plain name that is one of those aliases, and its small-letter twin:
  // the long name whose alias it takes moves on to its next one.
  // Plain names that are aliases of those long names, one with its
  // small-letter twin: the long name whose alias one takes moves on to its
  // next. A short prefix makes the plain name's own aliases of another
  // shape than the alias it is.
  const std::string taken = alias_of("Super Tool 3.zip", 0);
  pool.push_back(taken);
  pool.push_back("s" + taken.substr(1));
  pool.insert(pool.end(), {"a b.zip", "a  b.zip", "a-b.zip", alias_of("a b.zip", 0), alias_of("a-b.zip", 0)});
  return pool;
}

// Makes `count` random changes in the folder from another process: creates,
// deletes, renames (to another name or another case of it) and folders.
void change_at_random(const NoticedFolder& folder, const std::vector<std::string>& pool, unsigned seed,
                      int count) {
  const int status = exit_status_in_child([&] {
    std::mt19937 random(seed);
    auto pick = [&] { return pool[random() % pool.size()]; };
    for (int i = 0; i < count; ++i) {
      const std::string a = folder.at(pick());
      const std::string b = folder.at(pick());
      switch (random() % 5) {
        case 0:
        case 1:
          ::close(::open(a.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
          break;
        case 2:
          ::unlink(a.c_str());
          break;
        case 3:
          ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE);
          break;
        default:
          if (::mkdir(a.c_str(), 0755) != 0) ::rmdir(a.c_str());
          break;
      }
    }
    return 0;
  });
  ASSERT_EQ(status, 0);
}

}  // namespace

TEST(FolderWatch, KeptOnLocalFileSystemsOnly) {
  struct Row {
    long type;
    bool noticed;
  };
  const Row table[] = {
      {EXT4_SUPER_MAGIC, true},  {XFS_SUPER_MAGIC, true},     {BTRFS_SUPER_MAGIC, true},
      {TMPFS_MAGIC, true},       {F2FS_SUPER_MAGIC, true},    {NFS_SUPER_MAGIC, false},
      {SMB_SUPER_MAGIC, false},  {0xFF534D42, false /*cifs*/}, {FUSE_SUPER_MAGIC, false},
      {OVERLAYFS_SUPER_MAGIC, false}, {PROC_SUPER_MAGIC, false},
  };
  for (const Row& row : table) EXPECT_EQ(notices_every_change(row.type), row.noticed) << std::hex << row.type;
  // A folder of such a file system is looked up in as it would be without
  // kept folders.
  const int proc = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
  EXPECT_FALSE(kept_host_name(proc, "SELF").has_value());
  ::close(proc);
}

TEST(FolderWatch, TurnedOffNothingIsKept) {
  const std::string parent = noticed_scratch_parent();
  if (parent.empty()) GTEST_SKIP() << "no local file system for scratch folders";
  NoticedFolder folder(parent);
  write_file(folder.at("Some Long Name.txt"), "x");
  ASSERT_TRUE(kept_host_name(folder.fd(), "NOPE.TXT").has_value());
  EXPECT_GE(kept_folder_count(), 1u);
  keep_folders(false);
  EXPECT_EQ(kept_folder_count(), 0u);
  EXPECT_FALSE(kept_host_name(folder.fd(), "NOPE.TXT").has_value());
  EXPECT_EQ(kept_folder_count(), 0u);
  keep_folders(true);
}

TEST(FolderWatch, KeptFolderAnswersAsAFreshReadWhileAnotherProcessChangesIt) {
  const std::string parent = noticed_scratch_parent();
  if (parent.empty()) GTEST_SKIP() << "no local file system for scratch folders";
  NoticedFolder folder(parent);
  const std::vector<std::string> pool = name_pool();
  change_at_random(folder, pool, 1, 40);
  for (unsigned round = 0; round < 60; ++round) {
    // Every third round starts from a folder not kept yet, so that the
    // first lookups go through the names and later ones through the index.
    if (round % 3 == 0) {
      keep_folders(false);
      keep_folders(true);
    }
    for (const std::string& dos_name : names_to_ask(folder.fd(), pool)) {
      const std::optional<std::string> kept = kept_host_name(folder.fd(), dos_name);
      ASSERT_TRUE(kept.has_value()) << dos_name;
      ASSERT_EQ(*kept, fresh_host_name(folder.fd(), dos_name)) << "round " << round << ", " << dos_name;
    }
    change_at_random(folder, pool, 100 + round, 1 + static_cast<int>(round % 7));
  }
}

TEST(FolderWatch, AFolderDeletedIsNoLongerKept) {
  const std::string parent = noticed_scratch_parent();
  if (parent.empty()) GTEST_SKIP() << "no local file system for scratch folders";
  keep_folders(false);
  keep_folders(true);
  NoticedFolder folder(parent);
  ::mkdir(folder.at("sub").c_str(), 0755);
  const int sub = ::open(folder.at("sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_TRUE(kept_host_name(sub, "X.TXT").has_value());
  EXPECT_EQ(kept_folder_count(), 1u);
  // The system tells of the end once the folder is gone for good: removed,
  // and its last descriptor closed.
  ASSERT_EQ(::rmdir(folder.at("sub").c_str()), 0);
  ::close(sub);
  EXPECT_EQ(kept_folder_count(), 0u);
}

namespace {

const std::string handover_program = std::string(TEXTRT_TEST_PROGRAMS) + "/handover";

// Runs argv[0] in the current folder with what is handed and our
// environment changed by variables ("NAME=VALUE" each, in place of ours of
// that name), and gives its output.
std::string run_handed(const std::vector<std::string>& argv, const std::vector<int>& descriptors,
                       const std::vector<std::string>& variables) {
  std::vector<std::string> environment_strings;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string_view item(*v);
    const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const std::string& variable) {
      return item.starts_with(variable.substr(0, variable.find('=') + 1));
    });
    if (!replaced) environment_strings.emplace_back(item);
  }
  environment_strings.insert(environment_strings.end(), variables.begin(), variables.end());
  std::vector<char*> environment;
  for (std::string& v : environment_strings) environment.push_back(v.data());
  environment.push_back(nullptr);
  Pipe out;
  const textrt::system::Spawned child = textrt::system::spawn_program(
      argv[0], argv, {.output = out.write_end(), .environment = environment.data(), .handed = descriptors});
  if (!child.started()) return "not started";
  out.close_write_end();
  std::string output;
  std::string ignored;
  test_support_detail::read_to_end(out.read_end(), output, -1, ignored);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return output;
}

// The DOS name a host name of the folder is seen as, from a fresh read;
// empty when it is not there.
std::string seen_as(int folder_fd, const std::string& host_name) {
  FolderNames names;
  if (names.read(folder_fd) != textrt::Code::none) return {};
  for (const SeenName& seen : seen_names(names.names()))
    if (seen.host_name == host_name) return seen.dos_name;
  return {};
}

// The current folder kept from its first lookup on, and handed over.
FolderHandover keep_and_hand_over_current_folder() {
  keep_folders(false);
  keep_folders(true);
  const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const bool kept = kept_host_name(here, "NOPE.TXT").has_value();
  ::close(here);
  return kept ? hand_over_current_folder() : FolderHandover();
}

}  // namespace

// A current folder holding "Some Long Name.zip", kept and handed over.
class HandedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string parent = noticed_scratch_parent();
    if (parent.empty()) GTEST_SKIP() << "no local file system for scratch folders";
    here_.emplace(parent);
    here_->write("Some Long Name.zip");
    handover_.emplace(keep_and_hand_over_current_folder());
    ASSERT_FALSE(handover_->empty());
  }
  const CurrentNoticedFolder& here() const { return *here_; }
  const FolderHandover& handover() const { return *handover_; }

 private:
  std::optional<CurrentNoticedFolder> here_;
  std::optional<FolderHandover> handover_;
};

TEST_F(HandedFolder, TheProgramSeesTheFolderWithoutReadingIt) {
  const FolderHandover& handover = this->handover();
  EXPECT_TRUE(handover.variable().starts_with(std::string(handed_folder_variable) + "=3,4,5,6,"));
  const std::string alias = seen_as(here().fd(), "Some Long Name.zip");
  ASSERT_FALSE(alias.empty());
  const std::string output =
      run_handed({handover_program, alias, "NOPE.TXT"}, handover.descriptors(), {handover.variable()});
  // Above 9 only its own notice of the folder (close-on-exec).
  EXPECT_EQ(output, "kept 1\nopen\nabove 1\nvariable unset\n" + alias + "=Some Long Name.zip\nNOPE.TXT=\n");
}

TEST_F(HandedFolder, ChangesBetweenTheHandOverAndTheProgramAreSeenByIt) {
  const FolderHandover& handover = this->handover();
  const std::string alias = seen_as(here().fd(), "Some Long Name.zip");
  ASSERT_FALSE(alias.empty());
  // Changes after the names were written: the program sees the folder as
  // it is when it looks.
  ASSERT_EQ(::unlink(here().at("Some Long Name.zip").c_str()), 0);
  here().write("file_id.diz");
  const std::string output =
      run_handed({handover_program, alias, "FILE_ID.DIZ"}, handover.descriptors(), {handover.variable()});
  EXPECT_EQ(output, "kept 1\nopen\nabove 1\nvariable unset\n" + alias + "=\nFILE_ID.DIZ=file_id.diz\n");
}

TEST_F(HandedFolder, RefusedWhenItsWatchIsNotTheOneNamed) {
  const FolderHandover& handover = this->handover();
  // A watch other than the one the names were written under would have
  // missed what changed before it.
  const std::string output = run_handed({handover_program, "NOPE.TXT"}, handover.descriptors(),
                                        {std::string(handed_folder_variable) + "=3,4,5,6,999"});
  EXPECT_EQ(output, "kept 0\nopen\nabove 0\nvariable unset\nNOPE.TXT=-\n");
}

TEST(FolderWatch, DescriptorsNotWhatTheVariableSaysAreLeftAlone) {
  TempFolder here;
  here.write("plain.txt", "x");
  const int a = ::open(here.at("plain.txt").c_str(), O_RDONLY | O_CLOEXEC);
  const int high = ::fcntl(a, F_DUPFD_CLOEXEC, 10);
  ::close(a);
  // Four plain files where the memory files, the notice and the folder
  // should be: not ours to close.
  const std::string output = run_handed({handover_program}, {high, high, high, high},
                                        {std::string(handed_folder_variable) + "=3,4,5,6,1"});
  EXPECT_EQ(output, "kept 0\nopen 3 4 5 6\nabove 0\nvariable unset\n");
  ::close(high);
}

TEST_F(HandedFolder, ProgramsTheInterpreterStartsGetNothingOfIt) {
  const FolderHandover& handover = this->handover();
  // The interpreter takes the hand-over, then runs the program found on PATH
  // in its own place.
  const std::string interpreter = std::string(TEXTRT_BUILD_DIR) + "/libexec/textrt/command";
  const std::string output =
      run_handed({interpreter, "/C", "handover"}, handover.descriptors(),
                 {handover.variable(), std::string("PATH=") + TEXTRT_TEST_PROGRAMS + ":/usr/bin:/bin"});
  EXPECT_EQ(output, "kept 0\nopen\nabove 0\nvariable unset\n");
}

TEST_F(HandedFolder, AnswersAsAFreshReadHandOverAfterHandOver) {
  // Enough names changed between hand-overs that the handed table is made
  // anew now and then, and changed on top of it in between; more changes
  // after each hand-over and before the program looks.
  std::vector<std::string> pool = name_pool();
  for (int i = 0; i < 60; ++i) pool.push_back("Long Upload " + std::to_string(i) + ".zip");
  for (unsigned round = 0; round < 6; ++round) {
    change_at_random(here(), pool, 100 + round, 90);
    const FolderHandover handover = hand_over_current_folder();
    ASSERT_FALSE(handover.empty()) << "round " << round;
    change_at_random(here(), pool, 200 + round, 10);
    std::vector<std::string> argv{handover_program};
    std::string expected = "kept 1\nopen\nabove 1\nvariable unset\n";
    for (const std::string& name : names_to_ask(here().fd(), pool)) {
      argv.push_back(name);
      expected += name + "=" + fresh_host_name(here().fd(), name) + "\n";
    }
    EXPECT_EQ(run_handed(argv, handover.descriptors(), {handover.variable()}), expected) << "round " << round;
  }
}

TEST_F(HandedFolder, NamesThatAreNotATableAndChangesAreNotKept) {
  const FolderHandover& handover = this->handover();
  struct Row {
    const char* what;
    std::string bytes;
    std::string asked;  // the name its broken part answers
    std::size_t slot = 0;  // the table's memory file, or the changes' (3)
  };
  std::string huge_count("TXRTNAM1", 8);
  huge_count += std::string("\xff\xff\xff\x0f\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  std::string entry_past_end("TXRTNAM1", 8);
  // One spelled entry whose host name lies past the strings.
  entry_past_end += std::string("\x01\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0", 16);
  entry_past_end += std::string("\x00\0\0\0\x09\0\0\0\x00\0\0\0\x02\0\0\0", 16);
  entry_past_end += "AB";
  std::string slash_name = entry_past_end.substr(0, entry_past_end.size() - 2 - 16);
  slash_name += std::string("\x00\0\0\0\x03\0\0\0\x00\0\0\0\x03\0\0\0", 16);
  slash_name.replace(16, 4, std::string("\x03\0\0\0", 4));
  slash_name += "A/B";
  const Row rows[] = {
      {"names as lines", "Some Long Name.zip\n", "SOMELO~1.ZIP"},
      {"the old form", std::string("Some Long Name.zip\0", 19), "SOMELO~1.ZIP"},
      {"a count past the end", huge_count, "AB"},
      {"an entry past the strings", entry_past_end, "AB"},
      {"a name holding a slash", slash_name, "A/B"},
      {"changes without their header", std::string("\x01\x03\0\0\0ABC", 8), "ABC", 3},
      {"a change past the end", std::string("TXRTCHG1\x01\x09\0\0\0ABC", 16), "ABC", 3},
      {"a change of a name holding a slash", std::string("TXRTCHG1\x01\x03\0\0\0A/B", 16), "A/B", 3},
      {"a change neither come nor gone", std::string("TXRTCHG1\x02\x03\0\0\0ABC", 16), "ABC", 3},
  };
  for (const Row& row : rows) {
    const int fd = ::memfd_create("not-a-table", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(::write(fd, row.bytes.data(), row.bytes.size()), static_cast<ssize_t>(row.bytes.size()));
    ASSERT_EQ(::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    std::vector<int> descriptors = handover.descriptors();
    descriptors.at(row.slot) = high;
    // Never answered from such a table.
    const std::string output =
        run_handed({handover_program, row.asked, "NOPE.TXT"}, descriptors, {handover.variable()});
    const std::string answers = row.asked + "=-\nNOPE.TXT=-\n";
    const bool not_kept = output == "kept 0\nopen\nabove 0\nvariable unset\n" + answers;
    // A table whose header holds but whose entries do not is found out when
    // read: the folder is then dropped, and the lookup is the caller's.
    const bool dropped = output == "kept 1\nopen\nabove 1\nvariable unset\n" + answers;
    EXPECT_TRUE(not_kept || dropped) << row.what << ":\n" << output;
    ::close(high);
  }
}
