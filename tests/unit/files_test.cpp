#include "textrt/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "test_support.h"
#include "textrt/failures.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/drives.h"
#include "textrt/internal/files.h"
#include "textrt/run.h"

using namespace textrt;
using files_fixture::bytes;
using files_fixture::Files;

TEST_F(Files, WrongNumbersAndModesFail) {
  folder.write("in.txt", "line\r\n");
  open_input("in.txt", 1);
  open_output("out.txt", 2);
  const std::pair<const char*, std::function<void()>> table[] = {
      {"read_line not open", [] { read_line(3); }},
      {"read_line 0", [] { read_line(0); }},
      {"read_line 300", [] { read_line(300); }},
      {"at_end not open", [] { at_end(3); }},
      {"write_line not open", [] { write_line(3, "x"); }},
      {"write_line -1", [] { write_line(-1, "x"); }},
  };
  for (const auto& [what, call] : table) EXPECT_EQ(code_of(call), Code::bad_file_name_or_number) << what;
  EXPECT_EQ(code_of([] { read_line(2); }), Code::input_past_end_of_file);
  EXPECT_EQ(code_of([] { at_end(2); }), Code::bad_file_mode);
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), Code::bad_file_mode);
  EXPECT_EQ(code_of([] { close_file(3); }), Code::none);
  EXPECT_EQ(code_of([] { close_file(0); }), Code::none);
  EXPECT_EQ(code_of([] { close_file(999); }), Code::none);
  EXPECT_EQ(read_line(1), Text("line"));
}

TEST_F(Files, OpenChecksComeInTheirOrder) {
  folder.write("ok.txt", "x");
  open_input("ok.txt", 1);
  struct Row {
    const char* name;
    FileNumber number;
    Code code;
  };
  const Row table[] = {
      {"", 256, Code::bad_file_name_or_number},
      {"x|y", 256, Code::bad_file_name_or_number},
      {"ok.txt", -1, Code::bad_file_name_or_number},
      {"", 0, Code::bad_file_name_or_number},
      {"*.txt", 0, Code::bad_file_name},
      {"a|b", 0, Code::bad_file_name},
      {"q:x", 0, Code::device_unavailable},
      {"ok.txt", 0, Code::bad_file_name_or_number},
      {"..\\ok.txt", 0, Code::bad_file_name_or_number},
      {"*.txt", 1, Code::bad_file_name},
      {"other.txt", 1, Code::file_already_open},
      {"..\\ok.txt", 2, Code::path_not_found},
      {"abcdefghi.txt", 2, Code::bad_file_name},
  };
  for (const Row& row : table) {
    EXPECT_EQ(code_of([&] { open_input(row.name, row.number); }), row.code) << row.name << " " << row.number;
    EXPECT_EQ(code_of([&] { open_output(row.name, row.number); }), row.code) << row.name << " " << row.number;
  }
}

TEST_F(Files, AFileOpenElsewhereCannotBeOpenedAgainExceptForInput) {
  folder.write("a.txt", "x");
  open_input("a.txt", 1);
  EXPECT_EQ(code_of([] { open_input("A.TXT", 2); }), Code::none);  // input under several numbers
  EXPECT_EQ(code_of([] { open_output("c:\\A.txt", 3); }), Code::file_already_open);
  close_file(1);
  close_file(2);
  open_output("a.txt", 3);
  EXPECT_EQ(code_of([] { open_input("A.TXT", 4); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { open_output("/a.txt", 4); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { open_input("a.txt", 3); }), Code::file_already_open);  // the number itself
}

TEST_F(Files, HostConditionsGiveTheirCodes) {
  folder.write("ro.txt", "keep");
  ::chmod(folder.at("ro.txt").c_str(), 0444);
  folder.make_folder("subdir");
  struct Row {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  const Row table[] = {
      {"read-only for output", [] { open_output("ro.txt", 1); }, Code::path_file_access_error},
      {"read-only deleted", [] { delete_file("RO.TXT"); }, Code::path_file_access_error},
      {"directory for input", [] { open_input("subdir", 1); }, Code::path_file_access_error},
      {"directory for output", [] { open_output("SUBDIR", 1); }, Code::path_file_access_error},
      {"a name ending in a separator", [] { open_input("subdir\\", 1); }, Code::path_file_access_error},
      {"missing directory for input", [] { open_input("nodir\\x.txt", 1); }, Code::path_not_found},
      {"missing directory for output", [] { open_output("nodir\\x.txt", 1); }, Code::path_not_found},
      {"missing directory by separator", [] { open_output("nodir\\", 1); }, Code::path_not_found},
      {"a file as directory", [] { open_input("ro.txt\\x", 1); }, Code::path_not_found},
      {"above the root", [] { open_output("..\\x.txt", 1); }, Code::path_not_found},
      {"missing file", [] { open_input("missing.txt", 1); }, Code::file_not_found},
  };
  for (const Row& row : table) EXPECT_EQ(code_of(row.call), row.code) << row.what;
  EXPECT_EQ(folder.read("ro.txt"), "keep");
  open_input("ro.txt", 1);  // a read-only file can be read
  EXPECT_EQ(read_line(1), Text("keep"));
  EXPECT_FALSE(folder.exists("X.TXT"));
}

// Only a regular file opens for input: a device (whose data may never end),
// a fifo, a socket, and a link to any of them are no ordinary files. A link
// to a device outside the drive leads out of it: the path is not found.
TEST_F(Files, ForInputAnythingButARegularFileIsNotFound) {
  folder.write("plain.txt", "line\r\n");
  ::symlink("plain.txt", folder.at("link.txt").c_str());
  ::symlink("/dev/zero", folder.at("zero.txt").c_str());
  ::symlink("/dev/null", folder.at("null.txt").c_str());
  ::symlink("/dev/urandom", folder.at("random.txt").c_str());
  ::mkfifo(folder.at("fifo.txt").c_str(), 0644);
  ::symlink("fifo.txt", folder.at("tofifo.txt").c_str());
  ::symlink("nowhere", folder.at("dangling.txt").c_str());
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder.at("sock.txt");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::pair<const char*, Code> table[] = {
      {"plain.txt", Code::none},
      {"link.txt", Code::none},
      {"zero.txt", Code::path_not_found},
      {"null.txt", Code::path_not_found},
      {"random.txt", Code::path_not_found},
      {"fifo.txt", Code::file_not_found},
      {"tofifo.txt", Code::file_not_found},
      {"dangling.txt", Code::file_not_found},
      {"sock.txt", Code::file_not_found},
  };
  for (const auto& [name, code] : table) {
    EXPECT_EQ(code_of([name = name] { open_input(name, 1); }), code) << name;
    close_file(1);
  }
  ::close(socket_fd);
}

// A device inside a drive (a drive whose root is /dev) is no ordinary file
// either: its data may never end, so it is not opened for input.
TEST_F(Files, ADeviceInsideADriveIsNotFoundForInput) {
  ::setenv("TEXTRT_DRIVES", "D=/dev", 1);
  dosnames::init_drives();
  const std::pair<const char*, Code> table[] = {
      {"D:\\ZERO", Code::file_not_found}, {"D:\\NULL", Code::file_not_found}, {"D:\\URANDOM", Code::file_not_found}};
  for (const auto& [name, code] : table) {
    EXPECT_EQ(code_of([name = name] { open_input(name, 1); }), code) << name;
    close_file(1);
  }
  ::unsetenv("TEXTRT_DRIVES");
  dosnames::init_drives();
}

TEST_F(Files, NamesAreFoundWithoutRegardToCaseAndCreatedInCapitals) {
  folder.write("readme.txt", "lower\r\n");
  folder.write("data.txt", "small");
  folder.write("DATA.TXT", "capitals");
  open_input("ReadMe.TXT", 1);
  EXPECT_EQ(read_line(1), Text("lower"));
  open_input("data.txt", 2);
  EXPECT_EQ(read_line(2), Text("capitals"));
  close_all();
  open_output("newfile.txt", 3);
  close_file(3);
  EXPECT_TRUE(folder.exists("NEWFILE.TXT"));
  EXPECT_FALSE(folder.exists("newfile.txt"));
  open_output("readme.txt", 4);  // an existing lower-case file keeps its host name
  write_line(4, "rewritten");
  close_file(4);
  EXPECT_EQ(folder.read("readme.txt"), "rewritten\r\n");
  EXPECT_FALSE(folder.exists("README.TXT"));
}

TEST_F(Files, WriteLineAddsCrLfToTheBytesAsTheyAre) {
  open_output("out.txt", 1);
  write_line(1, bytes(std::string("a\tb\x1a\0c", 6)));
  write_line(1, "");
  write_line(1, bytes(std::string(300, 'w')));
  close_file(1);
  EXPECT_EQ(folder.read("OUT.TXT"), std::string("a\tb\x1a\0c\r\n\r\n", 10) + std::string(300, 'w') + "\r\n");
  open_output("empty.txt", 2);
  close_file(2);
  EXPECT_EQ(folder.read("EMPTY.TXT"), "");
}

// The old contents stay visible to other readers until the buffer first
// reaches the disk: when it is full (512 bytes) or the file is closed.
TEST_F(Files, TruncationWaitsForTheFirstWriteThatReachesTheDisk) {
  const std::string old(2000, 'o');
  folder.write("old.txt", old);
  open_output("old.txt", 1);
  EXPECT_EQ(folder.read("old.txt"), old);
  write_line(1, bytes(std::string(509, 'n')));  // 511 bytes
  EXPECT_EQ(folder.read("old.txt"), old);
  write_line(1, "");  // 513: the first 512 reach the disk
  EXPECT_EQ(folder.read("old.txt"), std::string(509, 'n') + "\r\n\r");
  close_file(1);
  EXPECT_EQ(folder.read("old.txt"), std::string(509, 'n') + "\r\n\r\n");

  folder.write("second.txt", "old contents");
  open_output("second.txt", 2);
  write_line(2, "new");
  EXPECT_EQ(folder.read("second.txt"), "old contents");
  close_file(2);
  EXPECT_EQ(folder.read("second.txt"), "new\r\n");

  folder.write("third.txt", "old contents");
  open_output("third.txt", 3);
  close_file(3);
  EXPECT_EQ(folder.read("third.txt"), "");
}

// A line that fills the buffer to its last byte sends it to the disk at
// once; one byte short of full, nothing goes.
TEST_F(Files, ALineThatFillsTheBufferReachesTheDiskAtOnce) {
  folder.write("old.txt", "old");
  open_output("old.txt", 1);
  write_line(1, bytes(std::string(509, 'n')));  // 511 bytes
  EXPECT_EQ(folder.read("old.txt"), "old");
  close_file(1);
  open_output("old.txt", 1);
  write_line(1, bytes(std::string(510, 'f')));  // 512 bytes
  EXPECT_EQ(folder.read("old.txt"), std::string(510, 'f') + "\r\n");
  write_line(1, "next");
  EXPECT_EQ(folder.read("old.txt").size(), 512u);
  close_file(1);
  EXPECT_EQ(folder.read("old.txt"), std::string(510, 'f') + "\r\nnext\r\n");
}

TEST_F(Files, BufferSizeComesFromTheSetting) {
  use_buffer_size(4096);
  folder.write("old.txt", "old");
  open_output("old.txt", 1);
  write_line(1, bytes(std::string(1000, 'n')));
  EXPECT_EQ(folder.read("old.txt"), "old");
  write_line(1, bytes(std::string(3100, 'n')));
  EXPECT_EQ(folder.read("old.txt").size(), 4096u);
  close_file(1);
  // A setting that is no size gives the default of 256 KiB: the old contents
  // stay on the disk until 262144 bytes have been written.
  for (const char* setting : {"", "0", "junk", "99999999999"}) {
    ::setenv("TEXTRT_FILE_BUFFER", setting, 1);
    detail::files_start();
    folder.write("old.txt", "old");
    open_output("old.txt", 1);
    for (int i = 0; i < 8; ++i) write_line(1, bytes(std::string(32000, 'm')));
    EXPECT_EQ(folder.read("old.txt"), "old") << setting;
    write_line(1, bytes(std::string(8000, 'm')));
    EXPECT_EQ(folder.read("old.txt").size(), 262144u) << setting;
    close_file(1);
  }
}

// Disk full, for real: in a child whose files may grow to `bytes` at most
// (SIGXFSZ ignored, so that a write past it fails with EFBIG), the body's
// checks run in turn; the child's status is the number of the first check
// that failed, 0 when all held. Only the soft limit is lowered, so that the
// body may raise it again.
int checks_on_a_full_disk(rlim_t bytes, const std::function<std::vector<bool>()>& body) {
  return exit_status_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    const std::vector<bool> checks = body();
    for (std::size_t i = 0; i < checks.size(); ++i)
      if (!checks[i]) return static_cast<int>(i + 1);
    return 0;
  });
}

void lift_file_size_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(Files, DiskFullClosesTheFile) {
  const int failed = checks_on_a_full_disk(0, [] {
    std::vector<bool> checks;
    open_output("full.txt", 1);
    write_line(1, "fits in the buffer");
    checks.push_back(code_of([] { close_file(1); }) == Code::disk_full);
    checks.push_back(code_of([] { write_line(1, "x"); }) == Code::bad_file_name_or_number);  // the number is free
    open_output("full.txt", 1);
    checks.push_back(code_of([] { write_line(1, bytes(std::string(600, 'f'))); }) == Code::disk_full);
    checks.push_back(code_of([] { at_end(1); }) == Code::bad_file_name_or_number);
    open_output("full.txt", 1);
    checks.push_back(code_of([] { close_file(1); }) == Code::none);
    return checks;
  });
  EXPECT_EQ(failed, 0) << "the first check that failed";
}

// A short write, for real: a file size limit lets the disk take part of a
// buffer, and the next write is refused.
TEST_F(Files, AShortWriteIsDiskFull) {
  const int status = exit_status_in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    set_limit(RLIMIT_FSIZE, 700);
    const Code code = code_of([] {
      open_output("big.txt", 1);
      for (int i = 0; i < 20; ++i) write_line(1, bytes(std::string(98, 'b')));
    });
    const Code after = code_of([] { write_line(1, "x"); });
    return code == Code::disk_full && after == Code::bad_file_name_or_number ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(folder.read("BIG.TXT").size(), 700u);
}

TEST_F(Files, NoFreeHandleIsTooManyFiles) {
  folder.write("exists.txt", "x");
  const int status = exit_status_in_child([] {
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    set_limit(RLIMIT_NOFILE, static_cast<rlim_t>(lowest_free));
    const Code in = code_of([] { open_input("exists.txt", 1); });
    const Code out = code_of([] { open_output("new.txt", 2); });
    const Code old = code_of([] { open_output("exists.txt", 3); });
    return in == Code::too_many_files && out == Code::too_many_files && old == Code::too_many_files ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(folder.exists("NEW.TXT"));
}

TEST_F(Files, CloseAllStopsAtTheFirstFailingClose) {
  const TempFolder& here = folder;
  // "one\r\n" fits in 5 bytes, the second file's line does not.
  const int failed = checks_on_a_full_disk(5, [&here] {
    std::vector<bool> checks;
    open_output("one.txt", 1);
    open_output("full.txt", 2);
    open_output("three.txt", 3);
    write_line(1, "one");
    write_line(2, "lost: longer than the disk takes");
    write_line(3, "three");
    checks.push_back(code_of([] { close_all(); }) == Code::disk_full);
    checks.push_back(here.read("ONE.TXT") == "one\r\n");
    checks.push_back(here.read("THREE.TXT").empty());
    checks.push_back(code_of([] { write_line(3, "still open"); }) == Code::none);
    lift_file_size_limit();
    close_all();
    checks.push_back(here.read("THREE.TXT") == "three\r\nstill open\r\n");
    return checks;
  });
  EXPECT_EQ(failed, 0) << "the first check that failed";
}

TEST_F(Files, ReleaseAllFilesWritesNothing) {
  folder.write("kept.txt", "old");
  open_output("kept.txt", 1);
  write_line(1, "buffered");
  detail::release_all_files();
  EXPECT_EQ(folder.read("kept.txt"), "old");
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), Code::bad_file_name_or_number);
  open_output("kept.txt", 1);  // free again
}
