/*
 * Checks the lock on the current folder and the journal kept there, whose two parts, record and
 * keeps, are stored in one hidden file. The lock tests set a second open of the folder against the
 * one under test. The storage tests write, close and reopen by name, so that what they compare has
 * survived a close. The last tests damage the file, or plant something else under its name, and
 * expect empty parts or an error code.
 */
#include "textrt/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "test_support.h"

using namespace textrt;

namespace {

constexpr char name[] = ".test-journal";

class Journal : public ::testing::Test {
 protected:
  // Another holder of the folder's lock: its own open file description.
  int lock_by_another() {
    // A flock lock belongs to the open file description, so this separate open competes with the
    // code under test even within one process. The caller closes the descriptor, which gives the
    // lock up.
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  }

  TempFolder folder;
};

// The callback is a plain function without captures, so its count lives outside the test, which
// sets it to zero before use.
std::atomic<int> waited{0};
void note_wait() { ++waited; }

TEST_F(Journal, ASecondRunRefusesOrWaitsForTheFirst) {
  const int other = lock_by_another();
  waited = 0;
  // Refusing returns at once and doesn't call the wait callback.
  EXPECT_FALSE(lock_current_folder(LockWait::refuse, note_wait));
  EXPECT_EQ(waited, 0);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(other);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(lock_current_folder(LockWait::wait, note_wait));
  // The bound is below the thread's 150 ms because its sleep may begin before the start time is
  // taken.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  release.join();
  EXPECT_EQ(waited, 1);
  // Held now: asking again takes no time, and another cannot take it.
  EXPECT_TRUE(lock_current_folder(LockWait::refuse));
  const int again = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

TEST_F(Journal, LocksOfOtherFoldersAreTheirOwn) {
  EXPECT_TRUE(lock_current_folder(LockWait::refuse));
  // Taking a lock in this second folder must not release the one on the first.
  TempFolder other;  // now the current folder
  EXPECT_TRUE(lock_current_folder(LockWait::refuse));
  const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_NE(::flock(held, LOCK_EX | LOCK_NB), 0) << "the first folder's lock is still held";
  ::close(held);
}

TEST_F(Journal, BothPartsComeBackAndTheFileGoesWhenTheyAreEmpty) {
  open_journal(name);
  EXPECT_EQ(journal_record(), "");
  EXPECT_EQ(journal_keeps(), "");
  // Writing an empty part to an empty journal creates no file.
  write_journal_record("");
  EXPECT_FALSE(folder.exists(name)) << "nothing written, no file";
  write_journal_record("step 1\nwith\0bytes");
  // Written between two records, so the second record must replace the first without touching
  // these 100000 bytes.
  write_journal_keeps(std::string(100000, 'k'));
  write_journal_record("step 2");
  struct stat st {};
  ASSERT_EQ(::stat(folder.at(name).c_str(), &st), 0);
  // The owner alone may read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close_journal();
  open_journal(name);
  EXPECT_EQ(journal_record(), "step 2");
  EXPECT_EQ(journal_keeps(), std::string(100000, 'k'));
  // Shorter keeps: the rest goes.
  write_journal_keeps("short");
  close_journal();
  open_journal(name);
  EXPECT_EQ(journal_keeps(), "short");
  // An empty record isn't enough to remove the file while keeps remain; it goes once both parts
  // are empty.
  write_journal_record("");
  close_journal();
  EXPECT_TRUE(folder.exists(name)) << "the keeps stay";
  open_journal(name);
  write_journal_keeps("");
  close_journal();
  EXPECT_FALSE(folder.exists(name));
}

TEST_F(Journal, ADamagedPartReadsAsEmpty) {
  open_journal(name);
  write_journal_record("the record");
  write_journal_keeps("the keeps");
  close_journal();
  // A byte of the record changed; the keeps cut short.
  const int fd = ::open(folder.at(name).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // One altered byte is enough for the whole record to read as empty, with no error raised.
  ASSERT_EQ(::pwrite(fd, "X", 1, 20), 1);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  // The cut takes the last three bytes of the file, which belong to the keeps.
  ASSERT_EQ(::ftruncate(fd, st.st_size - 3), 0);
  ::close(fd);
  open_journal(name);
  EXPECT_EQ(journal_record(), "");
  EXPECT_EQ(journal_keeps(), "");
  close_journal();
}

TEST_F(Journal, OnlyARegularFileOfOneLinkOfTheRunsUserIsAJournal) {
  folder.write("TARGET", "a user's file");
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*plant)(const TempFolder&);
  };
  const Case cases[] = {
      {"link", [](const TempFolder& f) { ASSERT_EQ(::symlink("TARGET", f.at(name).c_str()), 0); }},
      {"dangling link", [](const TempFolder& f) { ASSERT_EQ(::symlink("NOWHERE", f.at(name).c_str()), 0); }},
      {"hard link", [](const TempFolder& f) { ASSERT_EQ(::link(f.at("TARGET").c_str(), f.at(name).c_str()), 0); }},
      {"folder", [](const TempFolder& f) { f.make_folder(name); }},
      {"fifo", [](const TempFolder& f) { ASSERT_EQ(::mkfifo(f.at(name).c_str(), 0600), 0); }},
      {"another user's", [](const TempFolder& f) {
         f.write(name, "planted");
         // Giving a file to another user needs root, so the loop skips this case for other users.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(f.at(name).c_str(), 65534, 65534), 0);
         }
       }},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;
    c.plant(folder);
    EXPECT_EQ(code_of([] { open_journal(name); }), Code::path_file_access_error) << c.what;
    // After a refused open no journal is open, so a write fails with a code of its own.
    EXPECT_EQ(code_of([] { write_journal_record("x"); }), Code::bad_file_name_or_number) << c.what;
    // Neither kind of link may have led the open or the write to the user's file.
    EXPECT_EQ(folder.read("TARGET"), "a user's file") << c.what;
    // Removes a planted folder as well as a file; for a symbolic link it removes the link, not its
    // target.
    std::filesystem::remove_all(folder.at(name));
  }
  EXPECT_EQ(code_of([] { open_journal("not-hidden"); }), Code::bad_file_name);
  open_journal(name);
  // The record has a size limit below 9000 bytes, though the keeps took 100000 earlier.
  EXPECT_EQ(code_of([] { write_journal_record(std::string(9000, 'r')); }), Code::illegal_function_call);
  close_journal();
}

}  // namespace
