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

#include "line_rules.h"
#include "test_support.h"
#include "textrt/failures.h"
#include "textrt/dosnames/drives.h"
#include "textrt/internal/files.h"
#include "textrt/run.h"

using namespace textrt;

namespace {

Text bytes(const std::string& s) { return Text(std::string_view(s)); }

// Each test works in a fresh folder that is drive C:, with a fresh table of
// open files and buffers of 512 bytes, the size these tests count with.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { use_buffer_size(512); }
  void TearDown() override {
    detail::release_all_files();
    ::unsetenv("TEXTRT_FILE_BUFFER");
  }
  void use_buffer_size(std::size_t size) {
    ::setenv("TEXTRT_FILE_BUFFER", std::to_string(size).c_str(), 1);
    detail::files_start();
  }
  // The lines read_line gives for the bytes of a file, until at_end says -1.
  std::vector<std::string> lines_of(const std::string& contents, int& failure) {
    folder.write("input.txt", contents);
    std::vector<std::string> lines;
    failure = code_of([&] {
      open_input("INPUT.TXT", 1);
      while (at_end(1) == 0) lines.push_back(read_line(1).str());
    });
    if (failure == 0) {
      EXPECT_EQ(at_end(1), -1);
      EXPECT_EQ(code_of([] { read_line(1); }), 62);
    }
    close_file(1);
    return lines;
  }

  TempFolder folder;
};

struct ReadCase {
  const char* what;
  std::string contents;
  std::vector<std::string> lines;
  int failure = 0;
};

std::vector<ReadCase> read_cases() {
  const std::string x511(511, 'x');
  const std::string x510(510, 'x');
  const std::string q32766(32766, 'q');
  std::string long_ab;
  for (int i = 0; i < 2000; ++i) long_ab += "ab";
  return {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"LF only", "one\ntwo\n", {"one\ntwo\n"}},
      {"LF then CR inside", "a\n\rb\r\nc", {"a\n\rb", "c"}},
      {"LF CR CR", "a\n\r\rb", {"a\n\r", "b"}},
      {"NUL dropped", std::string("a\0b\r\n\0\r\n", 8), {"ab", ""}},
      {"Ctrl-Z mid line", "ab\x1a" "cd\r\nef", {"ab"}},
      {"Ctrl-Z after a line", "ab\r\n\x1a" "rest\r\n", {"ab"}},
      {"empty file", "", {}},
      {"last line without end", "ab\r\ncd", {"ab", "cd"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"CR then Ctrl-Z", "ab\r\x1a", {"ab"}},
      {"CR at the end", "ab\r", {"ab"}},
      {"CR LF split by the buffer", x511 + "\r\ny", {x511, "y"}},
      {"LF CR split by the buffer", x511 + "\n\rz\r\n", {x511 + "\n\rz"}},
      {"Ctrl-Z first in a buffer", x510 + "\r\n\x1a" "tail", {x510}},
      {"line over many buffers", long_ab + "\r\nc", {long_ab, "c"}},
      {"longest line", q32766 + "\r\nnext", {q32766, "next"}},
      {"longest line with NULs", q32766 + std::string("\0\0\r\n", 4), {q32766}},
      {"longest line at the end", q32766, {q32766}},
      {"one byte too long", q32766 + "q\r\n", {}, 5},
  };
}

}  // namespace

TEST_F(Files, ReadLineGivesTheSameLinesWhateverTheBufferSize) {
  for (std::size_t size : {512, 1, 2, 3, 7, 65536}) {
    use_buffer_size(size);
    for (const ReadCase& c : read_cases()) {
      int failure = 0;
      const std::vector<std::string> lines = lines_of(c.contents, failure);
      EXPECT_EQ(failure, c.failure) << c.what << " (buffer " << size << ")";
      EXPECT_EQ(lines, c.lines) << c.what << " (buffer " << size << ")";
    }
  }
}

// Texts made to meet every way a line is taken: long runs of letters across
// the buffer and the bytes looked at sixteen and sixty-four at a time, line
// ends, line feeds kept in lines, NUL bytes, tabs and other control bytes
// below 27 that are no line end, bytes above 127, now and then a Ctrl-Z.
std::vector<std::string> generated_texts() {
  std::mt19937 random(1995);
  const std::string rare = std::string("\r\n\0\t\x01\x19\x1b\x80\xff", 9);
  std::vector<std::string> texts;
  for (int n = 0; n < 300; ++n) {
    const std::size_t length = random() % (n < 200 ? 400 : 5000);
    const unsigned specials_in = 2 + random() % 60;  // one byte in this many
    std::string text;
    while (text.size() < length) {
      if (random() % specials_in == 0) {
        text += rare[random() % rare.size()];
      } else if (random() % 500 == 0 && n % 3 == 0) {
        text += '\x1a';
      } else {
        text += static_cast<char>('a' + random() % 26);
      }
    }
    texts.push_back(text);
  }
  return texts;
}

TEST_F(Files, ReadLineFollowsTheRulesByteByByteWhateverTheBufferSize) {
  const std::vector<std::string> texts = generated_texts();
  for (std::size_t size : {1, 2, 3, 16, 17, 63, 64, 65, 100, 512, 65536}) {
    use_buffer_size(size);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      line_rules::Reading got;
      got.lines = lines_of(texts[i], got.failure);
      EXPECT_EQ(got, line_rules::read_all(texts[i])) << "text " << i << " (buffer " << size << ")";
    }
  }
}

// NUL bytes never count toward the longest line, so a line of them goes on
// as long as the file does: a break asked for meanwhile (here by SIGTERM, as
// from outside) ends the run inside the read, as at the next statement.
TEST_F(Files, ABreakEndsTheRunInsideALongReadOfNulBytes) {
  folder.write("nuls.txt", std::string(std::size_t{1} << 20, '\0') + "\r\n");
  struct Row {
    const char* what;
    void (*routine)();
    int status;
  };
  const Row table[] = {
      {"a break during the read", [] {
         open_input("nuls.txt", 1);
         ::raise(SIGTERM);
         read_line(1);
         std::_Exit(3);
       }, 0},
      {"no break: the read runs to its end", [] {
         open_input("nuls.txt", 1);
         read_line(1);
         std::_Exit(3);
       }, 3},
  };
  for (const Row& row : table) {
    const int status = exit_status_in_child([&] {
      ::setsid();
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      return run_program("FILES   ", row.routine);
    });
    EXPECT_EQ(status, row.status) << row.what;
  }
}

// A line taken whole from the buffer fails, when no text space is left for
// it, at the place of the program's call, as a line collected across
// buffers does.
TEST_F(Files, OutOfStringSpaceInAReadNamesThePlaceOfTheCall) {
  for (std::size_t size : {65536, 512}) {
    use_buffer_size(size);
    folder.write("long.txt", std::string(20000, 'l') + "\r\n");
    open_input("long.txt", 1);
    const Text big = repeat_char(32767, "x");
    std::vector<Text> kept;
    try {
      for (;;) kept.push_back(join_text(big, ""));
    } catch (const Failure&) {
    }
    int code = 0;
    int line = 0;
    const int call_line = __LINE__ + 2;
    try {
      read_line(1);
    } catch (const Failure& failure) {
      code = failure.code;
      line = static_cast<int>(failure.where.line());
    }
    EXPECT_EQ(code, 14) << "buffer " << size;
    EXPECT_EQ(line, call_line) << "buffer " << size;
    close_file(1);
  }
}

TEST_F(Files, AtEndAnswersBeforeAnyReadOfAnEmptyFileAndAfterCtrlZ) {
  folder.write("empty", "");
  open_input("empty", 1);
  EXPECT_EQ(at_end(1), -1);
  EXPECT_EQ(code_of([] { read_line(1); }), 62);
  folder.write("z.txt", "\x1a" "never read\r\n");
  open_input("z.txt", 2);
  EXPECT_EQ(at_end(2), -1);
  EXPECT_EQ(at_end(2), -1);
  folder.write("one.txt", "x");
  open_input("one.txt", 3);
  EXPECT_EQ(at_end(3), 0);
  EXPECT_EQ(at_end(3), 0);  // the byte looked at is put back
  EXPECT_EQ(read_line(3), Text("x"));
  EXPECT_EQ(at_end(3), -1);
}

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
  for (const auto& [what, call] : table) EXPECT_EQ(code_of(call), 52) << what;
  EXPECT_EQ(code_of([] { read_line(2); }), 62);
  EXPECT_EQ(code_of([] { at_end(2); }), 54);
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), 54);
  EXPECT_EQ(code_of([] { close_file(3); }), 0);
  EXPECT_EQ(code_of([] { close_file(0); }), 0);
  EXPECT_EQ(code_of([] { close_file(999); }), 0);
  EXPECT_EQ(read_line(1), Text("line"));
}

TEST_F(Files, OpenChecksComeInTheirOrder) {
  folder.write("ok.txt", "x");
  open_input("ok.txt", 1);
  struct Row {
    const char* name;
    FileNumber number;
    int code;
  };
  const Row table[] = {
      {"", 256, 52},         {"x|y", 256, 52},      {"ok.txt", -1, 52},  {"", 0, 52},
      {"*.txt", 0, 64},      {"a|b", 0, 64},        {"q:x", 0, 68},      {"ok.txt", 0, 52},
      {"..\\ok.txt", 0, 52}, {"*.txt", 1, 64},      {"other.txt", 1, 55}, {"..\\ok.txt", 2, 76},
      {"abcdefghi.txt", 2, 64},
  };
  for (const Row& row : table) {
    EXPECT_EQ(code_of([&] { open_input(row.name, row.number); }), row.code) << row.name << " " << row.number;
    EXPECT_EQ(code_of([&] { open_output(row.name, row.number); }), row.code) << row.name << " " << row.number;
  }
}

TEST_F(Files, AFileOpenElsewhereCannotBeOpenedAgainExceptForInput) {
  folder.write("a.txt", "x");
  open_input("a.txt", 1);
  EXPECT_EQ(code_of([] { open_input("A.TXT", 2); }), 0);  // input under several numbers
  EXPECT_EQ(code_of([] { open_output("c:\\A.txt", 3); }), 55);
  close_file(1);
  close_file(2);
  open_output("a.txt", 3);
  EXPECT_EQ(code_of([] { open_input("A.TXT", 4); }), 55);
  EXPECT_EQ(code_of([] { open_output("/a.txt", 4); }), 55);
  EXPECT_EQ(code_of([] { open_input("a.txt", 3); }), 55);  // the number itself
}

TEST_F(Files, HostConditionsGiveTheirCodes) {
  folder.write("ro.txt", "keep");
  ::chmod(folder.at("ro.txt").c_str(), 0444);
  folder.make_folder("subdir");
  struct Row {
    const char* what;
    std::function<void()> call;
    int code;
  };
  const Row table[] = {
      {"read-only for output", [] { open_output("ro.txt", 1); }, 75},
      {"read-only deleted", [] { delete_file("RO.TXT"); }, 75},
      {"directory for input", [] { open_input("subdir", 1); }, 75},
      {"directory for output", [] { open_output("SUBDIR", 1); }, 75},
      {"a name ending in a separator", [] { open_input("subdir\\", 1); }, 75},
      {"missing directory for input", [] { open_input("nodir\\x.txt", 1); }, 76},
      {"missing directory for output", [] { open_output("nodir\\x.txt", 1); }, 76},
      {"missing directory by separator", [] { open_output("nodir\\", 1); }, 76},
      {"a file as directory", [] { open_input("ro.txt\\x", 1); }, 76},
      {"above the root", [] { open_output("..\\x.txt", 1); }, 76},
      {"missing file", [] { open_input("missing.txt", 1); }, 53},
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
  const std::pair<const char*, int> table[] = {
      {"plain.txt", 0},  {"link.txt", 0},   {"zero.txt", 76},     {"null.txt", 76}, {"random.txt", 76},
      {"fifo.txt", 53},  {"tofifo.txt", 53}, {"dangling.txt", 53}, {"sock.txt", 53},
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
  const std::pair<const char*, int> table[] = {{"D:\\ZERO", 53}, {"D:\\NULL", 53}, {"D:\\URANDOM", 53}};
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
  // A setting that is no size gives the default of 64 KiB: the old contents
  // stay on the disk until 65536 bytes have been written.
  for (const char* setting : {"", "0", "junk", "99999999999"}) {
    ::setenv("TEXTRT_FILE_BUFFER", setting, 1);
    detail::files_start();
    folder.write("old.txt", "old");
    open_output("old.txt", 1);
    write_line(1, bytes(std::string(32000, 'm')));
    write_line(1, bytes(std::string(32000, 'm')));
    EXPECT_EQ(folder.read("old.txt"), "old") << setting;
    write_line(1, bytes(std::string(2000, 'm')));
    EXPECT_EQ(folder.read("old.txt").size(), 65536u) << setting;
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
    checks.push_back(code_of([] { close_file(1); }) == 61);
    checks.push_back(code_of([] { write_line(1, "x"); }) == 52);  // the number is free
    open_output("full.txt", 1);
    checks.push_back(code_of([] { write_line(1, bytes(std::string(600, 'f'))); }) == 61);
    checks.push_back(code_of([] { at_end(1); }) == 52);
    open_output("full.txt", 1);
    checks.push_back(code_of([] { close_file(1); }) == 0);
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
    const int code = code_of([] {
      open_output("big.txt", 1);
      for (int i = 0; i < 20; ++i) write_line(1, bytes(std::string(98, 'b')));
    });
    const int after = code_of([] { write_line(1, "x"); });
    return code == 61 && after == 52 ? 0 : 1;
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
    const int in = code_of([] { open_input("exists.txt", 1); });
    const int out = code_of([] { open_output("new.txt", 2); });
    const int old = code_of([] { open_output("exists.txt", 3); });
    return in == 67 && out == 67 && old == 67 ? 0 : 1;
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
    checks.push_back(code_of([] { close_all(); }) == 61);
    checks.push_back(here.read("ONE.TXT") == "one\r\n");
    checks.push_back(here.read("THREE.TXT").empty());
    checks.push_back(code_of([] { write_line(3, "still open"); }) == 0);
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
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), 52);
  open_output("kept.txt", 1);  // free again
}

TEST_F(Files, DeleteFileMatchesOrdinaryFilesOnly) {
  for (const char* name : {"a.txt", "b.txt", "c.dat", ".h.txt", "r.txt"}) folder.write(name, "x");
  ::chmod(folder.at("r.txt").c_str(), 0444);
  folder.make_folder("d.txt");
  // In directory order a.txt and b.txt go, then the read-only r.txt stops it.
  EXPECT_EQ(code_of([] { delete_file("*.TXT"); }), 75);
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_FALSE(folder.exists("b.txt"));
  for (const char* name : {"r.txt", ".h.txt", "d.txt", "c.dat"}) EXPECT_TRUE(folder.exists(name)) << name;

  const std::pair<const char*, int> table[] = {
      {"nothing.*", 53}, {"nodir\\*.*", 53}, {"nodir\\c.dat", 53}, {"..\\c.dat", 53}, {"h.txt", 53},
      {"d.txt", 53},     {"", 53},           {"sub\\", 53},         {"q:*.*", 68},     {"a|b", 64},
  };
  for (const auto& [pattern, code] : table) EXPECT_EQ(code_of([&] { delete_file(pattern); }), code) << pattern;

  open_input("c.dat", 1);
  EXPECT_EQ(code_of([] { delete_file("C.DAT"); }), 55);
  EXPECT_EQ(code_of([] { delete_file("c.*"); }), 55);
  close_file(1);
  delete_file("c.DAT");
  EXPECT_FALSE(folder.exists("c.dat"));
}

TEST_F(Files, DeletingTheListingWhileOpenAndAfterClose) {
  folder.write("dm~tmp", "listing\r\n");
  open_input("DM~TMP", 1);
  EXPECT_EQ(code_of([] { delete_file("dm~tmp"); }), 55);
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
    int code;
  };
  const Row table[] = {
      {"a.txt", "b.txt", 58},         {"a.txt", "B.TXT", 58},        {"a.txt", "hidden", 58},
      {"a.txt", "sub", 58},           {"missing.txt", "x.txt", 53},  {"a.txt", "nodir\\x.txt", 76},
      {"nodir\\a.txt", "x.txt", 76},  {"..\\a.txt", "x.txt", 76},    {"a.txt", "..\\x.txt", 76},
      {"*.txt", "x.txt", 64},         {"a.txt", "*.x", 64},          {"a.txt", "d:a.txt", 74},
      {"a.txt", "", 64},              {"", "x.txt", 64},             {"a|b", "q:x", 68},
      {"q:x", "a|b", 64},             {"a.txt", "a.txt", 58},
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
  EXPECT_EQ(code_of([] { rename_file("IN.TXT", "other.txt"); }), 55);
  open_output("out.txt", 2);
  EXPECT_EQ(code_of([] { rename_file("out.txt", "other.txt"); }), 55);
  EXPECT_EQ(code_of([] { rename_file("*.txt", "other.txt"); }), 64);  // a wildcard first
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
  EXPECT_EQ(code_of([] { find_first("a|b"); }), 64);
  EXPECT_EQ(code_of([] { find_first("q:*.*"); }), 68);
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
    int code;
  };
  const Row table[] = {
      {"a hidden file in small letters", Plant::hidden_small, "quendar.txt", 75},
      {"a hidden file in capitals", Plant::hidden_capitals, "QUENDAR.TXT", 75},
      {"a link to a file outside the drive", Plant::link_out, "quendar.txt", 75},
      {"a link to a file inside the drive", Plant::link_in, "quendar.txt", 75},
      {"a dangling link", Plant::dangling, "quendar.txt", 75},
      {"a second hard link of a file outside", Plant::hard_link, "quendar.txt", 75},
      {"a device", Plant::device, "quendar.txt", 75},
      {"a folder linked outside the drive", Plant::folder_out, "link\\quendar.txt", 76},
      {"a folder linked inside the drive", Plant::folder_in, "link\\quendar.txt", 0},
      {"a plain file", Plant::plain, "quendar.txt", 0},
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
    const int code = code_of([&] {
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
    int code;
  };
  const Row table[] = {
      {"input through a folder link out", [] { open_input("link\\out.txt", 1); }, 76},
      {"input through a file link out", [] { open_input("out.txt", 1); }, 76},
      {"delete through a folder link out", [] { delete_file("link\\out.txt"); }, 53},
      {"rename through a folder link out", [] { rename_file("link\\out.txt", "moved.txt"); }, 76},
      {"rename into a folder link out", [] { rename_file("sub\\in.txt", "link\\in.txt"); }, 76},
      {"input through a folder link in", [] { open_input("inlink\\in.txt", 1); }, 0},
      {"input through a file link in", [] { open_input("in.txt", 2); }, 0},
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
  EXPECT_EQ(code_of([] { open_input("mynot~r0.txt", 1); }), 53);
}

TEST_F(Files, FilesStartSetsComspecWhenAbsent) {
  ::unsetenv("COMSPEC");
  detail::files_start();
  ASSERT_NE(std::getenv("COMSPEC"), nullptr);
  EXPECT_STREQ(std::getenv("COMSPEC"), "Z:\\COMMAND");
  ::setenv("COMSPEC", "C:\\MINE", 1);
  detail::files_start();
  EXPECT_STREQ(std::getenv("COMSPEC"), "C:\\MINE");
}

// ---------------------------------------------------------------------------
// A file's time and its numbered backup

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
  const std::vector<std::pair<std::function<void()>, int>> cases = {
      {[] { static_cast<void>(file_time("MISSING.TXT")); }, 53},
      {[] { static_cast<void>(file_time("*.TXT")); }, 64},
      {[] { static_cast<void>(file_time("SUB")); }, 53},
      {[] { static_cast<void>(file_time("NOWHERE\\X.TXT")); }, 76},
      {[] { set_file_time("MISSING.TXT", 5); }, 53},
      {[] { set_file_time("LINK.TXT", 5); }, 75},
      {[] { set_file_time("TWO.TXT", 5); }, 75},
      {[] { static_cast<void>(keep_numbered_backup("MISSING.TXT")); }, 53},
      {[] { static_cast<void>(keep_numbered_backup("R*.TXT")); }, 64},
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

// ---------------------------------------------------------------------------
// Host names behind DOS names

TEST_F(Files, HostNameOfADosName) {
  folder.write("game.zip", "x");
  folder.write("DUP.ZIP", "x");
  folder.write("dup.zip", "x");
  folder.write("Super Tool 48 v1.2.zip", "x");
  folder.write("caf\xc3\xa9.zip", "x");
  folder.write("PLAIN.TXT", "x");
  folder.make_folder("SUB");
  const std::string dup_alias = find_first("DUP~*.ZIP").str();
  const std::string super_alias = find_first("SUPER*.ZIP").str();
  ASSERT_FALSE(dup_alias.empty());
  ASSERT_FALSE(super_alias.empty());
  // DOS name: (host name, seen under an alias)
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"GAME.ZIP", "game.zip", false},
      {"game.zip", "game.zip", false},
      {"DUP.ZIP", "DUP.ZIP", false},
      {dup_alias, "dup.zip", true},
      {super_alias, "Super Tool 48 v1.2.zip", true},
      {"CAF\x90.ZIP", "caf\xc3\xa9.zip", false},
      {"PLAIN.TXT", "PLAIN.TXT", false},
  };
  for (const auto& [dos, host, alias] : cases) {
    const HostName found = host_name_of(bytes(dos));
    EXPECT_EQ(found.name, host) << dos;
    EXPECT_EQ(found.seen_under_alias, alias) << dos;
  }
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("MISSING.ZIP")); }), 53);
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("*.ZIP")); }), 64);
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("SUB")); }), 53);
}

TEST_F(Files, DosNameOfAHostName) {
  folder.write("Super Tool 48 v1.2.diz", "x");
  folder.write("GAME.DIZ", "x");
  folder.write("dup.diz", "x");
  folder.write("DUP.DIZ", "x");
  // host name: (the DOS name it is seen under; empty: none)
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GAME.DIZ", "GAME.DIZ"},
      {"game.diz", ""},  // not that host name
      {"DUP.DIZ", "DUP.DIZ"},
      {"Missing one.diz", ""},
      {"", ""},
      {"../GAME.DIZ", ""},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(dos_name_of_host(host).str(), dos) << host;
  const std::string super = dos_name_of_host("Super Tool 48 v1.2.diz").str();
  EXPECT_EQ(super.substr(0, 6), "SUPER~");
  EXPECT_EQ(host_name_of(bytes(super)).name, "Super Tool 48 v1.2.diz");
  const std::string dup = dos_name_of_host("dup.diz").str();
  EXPECT_EQ(dup.substr(0, 4), "DUP~");
  EXPECT_EQ(host_name_of(bytes(dup)).name, "dup.diz");
}

TEST_F(Files, RenameToAHostName) {
  folder.write("DM~NEW", "new");
  rename_to_host_name("DM~NEW", "Super Tool 48 v1.2.diz");
  EXPECT_EQ(folder.read("Super Tool 48 v1.2.diz"), "new");
  EXPECT_FALSE(folder.exists("DM~NEW"));
  folder.write("DM~NEW", "again");
  folder.write("taken.diz", "old");
  // host name: (its code)
  const std::vector<std::pair<std::string, int>> cases = {
      {"taken.diz", 58}, {"Super Tool 48 v1.2.diz", 58}, {"", 64}, {"a/b.diz", 64}, {".hidden", 64},
      {"..", 64}, {std::string("nul\0.diz", 8), 64}, {"bad \xff utf8.diz", 64},
  };
  for (const auto& [host, code] : cases) {
    EXPECT_EQ(code_of([&] { rename_to_host_name("DM~NEW", host); }), code) << host;
  }
  EXPECT_EQ(folder.read("taken.diz"), "old");
  EXPECT_EQ(folder.read("DM~NEW"), "again");
  EXPECT_EQ(code_of([] { rename_to_host_name("MISSING", "x.diz"); }), 53);
  // UTF-8 names are taken as they are.
  rename_to_host_name("DM~NEW", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.diz");
  EXPECT_EQ(folder.read("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.diz"), "again");
}
