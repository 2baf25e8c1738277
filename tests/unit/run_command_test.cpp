#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "textrt/failures.h"
#include "textrt/commands.h"
#include "textrt/dosnames/drives.h"
#include "textrt/files.h"
#include "textrt/folders.h"
#include "textrt/terminal/children/pty.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/terminal.h"
#include "textrt/internal/commands.h"
#include "textrt/internal/files.h"
#include "textrt/internal/screen.h"
#include "textrt/probe/renderer_probe.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/screen.h"

using namespace textrt;

namespace {

const std::string programs = TEXTRT_TEST_PROGRAMS;

// The test interpreter copied into drive C: as INTERP; COMSPEC names it.
class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    install("INTERP");
    detail::files_start();
    ::setenv("COMSPEC", "C:\\INTERP", 1);
    ::setenv("TEXTRT_TEST_MARK", "seen", 1);
  }
  void TearDown() override {
    detail::release_all_files();
    ::unsetenv("TEXTRT_TEST_MARK");
  }
  void install(const std::string& host_name) {
    std::filesystem::copy_file(programs + "/files_interpreter", folder.at(host_name));
    ::chmod(folder.at(host_name).c_str(), 0755);
  }
  // What the interpreter wrote about its start, by item.
  std::map<std::string, std::string> recorded() {
    std::map<std::string, std::string> items;
    const std::string text = folder.read("ARGV.OUT");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      const std::size_t eq = line.find('=');
      items[line.substr(0, eq)] = line.substr(eq + 1);
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return items;
  }

  TempFolder folder;
};

}  // namespace

TEST(CommandsStart, SetsComspecWhenAbsent) {
  ::unsetenv("COMSPEC");
  detail::commands_start();
  ASSERT_NE(std::getenv("COMSPEC"), nullptr);
  EXPECT_STREQ(std::getenv("COMSPEC"), "Z:\\COMMAND");
  ::setenv("COMSPEC", "C:\\MINE", 1);
  detail::commands_start();
  EXPECT_STREQ(std::getenv("COMSPEC"), "C:\\MINE");
}

TEST_F(RunCommand, StartsTheInterpreterWithSlashCAndTheLine) {
  run_command("dir *.* > dm~tmp");
  auto items = recorded();
  EXPECT_EQ(items["argc"], "3");
  EXPECT_EQ(items["arg0"], folder.at("INTERP"));
  EXPECT_EQ(items["arg1"], "/C");
  EXPECT_EQ(items["arg2"], "dir *.* > dm~tmp");
  EXPECT_EQ(items["cwd"], folder.path());
  EXPECT_EQ(items["mark"], "seen");
}

TEST_F(RunCommand, PassesTheLineExactlyAndNothingForAnEmptyOne) {
  const std::string lines[] = {"  two  spaces  ", "pkunzip ABC      file_id.diz desc.sdi", "a;b|c `x` $(y) \"q\"",
                               std::string(124, 'x')};
  for (const std::string& line : lines) {
    run_command(Text(line));
    EXPECT_EQ(recorded()["arg2"], line);
    EXPECT_EQ(recorded()["argc"], "3");
  }
  run_command("");
  EXPECT_EQ(recorded()["argc"], "1");
}

TEST_F(RunCommand, ACommandOfMoreThan124BytesIsRefused) {
  EXPECT_EQ(code_of([] { run_command(Text(std::string(125, 'x'))); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { run_command(Text(std::string("a\0b", 3))); }), Code::illegal_function_call);
  EXPECT_FALSE(folder.exists("ARGV.OUT"));
}

TEST_F(RunCommand, AnInterpreterThatCannotBeStartedIsRefused) {
  folder.make_folder("subdir");
  folder.write("plain", "not a program");
  folder.write("badexec", "not a program either");
  ::chmod(folder.at("badexec").c_str(), 0755);
  const char* table[] = {"C:\\MISSING", "C:\\SUBDIR", "C:\\PLAIN", "C:\\BADEXEC", "Q:\\X", "C:\\*", "", "A|B"};
  for (const char* comspec : table) {
    ::setenv("COMSPEC", comspec, 1);
    EXPECT_EQ(code_of([] { run_command("dir"); }), Code::illegal_function_call) << comspec;
  }
  EXPECT_FALSE(folder.exists("ARGV.OUT"));
}

TEST_F(RunCommand, OnlyAnEntryBeginningExactlyWithComspecCounts) {
  install("command.com");
  std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
  char** saved = environ;
  auto run_with = [&](std::vector<const char*> entries) {
    entries.push_back(path.c_str());
    entries.push_back(nullptr);
    environ = const_cast<char**>(entries.data());
    const Code code = code_of([] { run_command("x"); });
    environ = saved;
    return code;
  };
  // No COMSPEC= entry: the default \COMMAND.COM on the current drive.
  EXPECT_EQ(run_with({"comspec=C:\\MISSING", "COMSPEC =C:\\MISSING", "XCOMSPEC=C:\\MISSING"}), Code::none);
  EXPECT_EQ(recorded()["arg0"], folder.at("command.com"));
  // The first COMSPEC= entry wins.
  EXPECT_EQ(run_with({"COMSPEC=C:\\INTERP", "COMSPEC=C:\\MISSING"}), Code::none);
  EXPECT_EQ(recorded()["arg0"], folder.at("INTERP"));
  EXPECT_EQ(run_with({"COMSPEC=C:\\MISSING", "COMSPEC=C:\\INTERP"}), Code::illegal_function_call);
  // The interpreter's name is a DOS name: found without regard to case.
  EXPECT_EQ(run_with({"COMSPEC=c:\\interp"}), Code::none);
  EXPECT_EQ(recorded()["arg0"], folder.at("INTERP"));
}

TEST_F(RunCommand, OpenFilesStayOpenAndUnwritten) {
  folder.write("WATCHED.TXT", "OLD");
  folder.write("lines.txt", "first\r\nsecond\r\n");
  open_output("watched.txt", 1);
  write_line(1, "new");
  open_input("lines.txt", 2);
  EXPECT_EQ(read_line(2), Text("first"));
  run_command("copy");
  EXPECT_EQ(folder.read("WATCHED.OUT"), "OLD");  // the buffer was not written first
  write_line(1, "more");
  EXPECT_EQ(read_line(2), Text("second"));
  close_all();
  EXPECT_EQ(folder.read("WATCHED.TXT"), "new\r\nmore\r\n");
}

namespace {
std::atomic<int> interrupts{0};
void count_interrupt(int) { interrupts.fetch_add(1); }
}  // namespace

// A break signal while the command runs (the run's handlers only note it)
// does not lose the command: run_command still waits for its end.
TEST_F(RunCommand, ASignalDuringTheCommandStillWaitsForIt) {
  struct sigaction action {}, old_action {};
  action.sa_handler = count_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &old_action);
  interrupts = 0;
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(::getpid(), SIGINT);
  });
  run_command("sleep 400");
  signaller.join();
  ::sigaction(SIGINT, &old_action, nullptr);
  EXPECT_EQ(interrupts.load(), 1);
  EXPECT_EQ(recorded()["arg2"], "sleep 400");  // written at the very end of the command
}

// No process slot for the interpreter, for real: a user allowed no more
// processes (root gives its test child up for an ordinary user first).
TEST_F(RunCommand, NoProcessSlotIsOutOfMemory) {
  ::chmod(folder.path().c_str(), 0755);
  const int status = exit_status_in_child([] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    if (!set_limit(RLIMIT_NPROC, 0)) return 3;
    return code_of([] { run_command("dir"); }) == Code::out_of_memory ? 0 : 1;
  });
  ASSERT_NE(status, -1);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(folder.exists("ARGV.OUT"));
}

// When the screen is drawn on a terminal, the command runs on a terminal of
// its own whose output goes through the console device into the screen, and
// the library's cursor is where the command left it.
TEST_F(RunCommand, OnTheTerminalTheCommandWritesIntoTheScreen) {
  const int sink = ::open("/dev/null", O_WRONLY);
  probe::reset();
  probe::attach_renderer(sink);
  ASSERT_TRUE(detail::screen_on_terminal());
  locate(3, 5);
  run_command("print hello\r\n  there");
  EXPECT_EQ(recorded()["tty"], "1");
  EXPECT_EQ(probe::row_text(3).substr(0, 12), "    hello   ");
  EXPECT_EQ(probe::row_text(4).substr(0, 8), "  there ");
  EXPECT_EQ(probe::cursor_row(), 4);
  EXPECT_EQ(probe::cursor_column(), 8);
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);

  // A command that leaves the cursor on row 25 gets a line end after it,
  // which scrolls the text window and leaves the cursor on row 24.
  locate(25, 1);
  run_command("print last row");
  EXPECT_EQ(probe::row_text(25).substr(0, 9), "last row ");
  EXPECT_EQ(probe::row_text(2).substr(0, 12), "    hello   ");  // scrolled up by one
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cursor_column(), 1);
  probe::detach_renderer();
  probe::reset();
  ::close(sink);
}

// command_status: the exit status of the last command, as a shell gives it.
TEST_F(RunCommand, CommandStatusIsTheLastCommandsExitStatus) {
  // line: (the status after it)
  const std::vector<std::pair<std::string, int>> cases = {
      {"exit 0", 0}, {"exit 1", 1}, {"exit 42", 42}, {"exit 255", 255}, {"anything else", 3},
      {"signal 15", 128 + SIGTERM}, {"signal 2", 128 + SIGINT}, {"signal 9", 128 + SIGKILL}, {"exit 7", 7},
  };
  for (const auto& [line, status] : cases) {
    run_command(Text(line));
    EXPECT_EQ(command_status(), status) << line;
  }
}

// Before any command it is 0, and a command that never started changes it
// not. Before any command means in a program just started: this process
// has run the commands of the tests before this one.
TEST_F(RunCommand, CommandStatusBeforeAnyCommandAndAfterAFailedStart) {
  const ChildResult fresh = run_captured({programs + "/failure_child", "status_before_any_command"});
  EXPECT_EQ(fresh.output, "status 0\r\n");
  EXPECT_EQ(fresh.status, 0);
  const int status = exit_status_in_child([] {
    run_command("exit 9");
    if (command_status() != 9) return 2;
    if (code_of([] { run_command(Text(std::string(125, 'x'))); }) != Code::illegal_function_call) return 3;
    ::setenv("COMSPEC", "C:\\MISSING", 1);
    if (code_of([] { run_command("exit 4"); }) != Code::illegal_function_call) return 4;
    return command_status() == 9 ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
}

// The real interpreter: a program it cannot find is "Bad command or file
// name" and status 1; its dir and its redirection give 0 when they worked.
TEST_F(RunCommand, CommandStatusFromTheRealInterpreter) {
  ::setenv("COMSPEC", "Z:\\COMMAND", 1);
  run_command("nosuchprogram x y");
  EXPECT_EQ(command_status(), 1);
  run_command("dir *.* > dm~tmp");
  EXPECT_EQ(command_status(), 0);
  delete_file("dm~tmp");
  // A listing that cannot be written: the name is taken by a folder.
  std::filesystem::create_directory(folder.at("DM~TMP"));
  run_command("dir *.* > dm~tmp");
  EXPECT_NE(command_status(), 0);
  // exit ends the interpreter with the status it is given.
  for (const int status : {3, 0, 255, 42}) {
    run_command(Text("exit " + std::to_string(status)));
    EXPECT_EQ(command_status(), status);
  }
}

// A program that finds no interpreter says so on standard error, once, in
// the library's words: COMSPEC, the places it looked and the setting that
// names one more; run_command raises Code::illegal_function_call (5).
// failure_child lies in a folder of test programs, away from any
// libexec/textrt.
TEST(NoInterpreter, IsSaidOnStandardErrorWithThePlacesTried) {
  for (const std::string& p : dosnames::system_folder_places()) {
    if (std::filesystem::is_regular_file(p + "/command") && !p.starts_with(TEXTRT_BUILD_DIR)) {
      GTEST_SKIP() << "an interpreter is installed in " << p;
    }
  }
  const std::string program = std::string(TEXTRT_TEST_PROGRAMS) + "/failure_child";
  const std::string programs = TEXTRT_TEST_PROGRAMS;
  const std::string nowhere = programs + "/../no-such-folder";
  struct Case {
    std::optional<std::string> setting;
    std::optional<std::string> comspec;
    std::vector<std::string> said;  // what standard error holds
    std::string output;
  };
  const std::string failed = "command 5 status 0\r\ncommand 5 status 0\r\n";
  const Case cases[] = {
      {std::nullopt, std::nullopt,
       {"textrt: run_command finds no command interpreter: COMSPEC is Z:\\COMMAND, on the system drive, and no "
        "folder holds its interpreter (command): looked in ",
        programs + ", ", "; TEXTRT_SYSTEM_FOLDER names a folder to look in last (it is not set)\n"},
       failed},
      {nowhere, std::nullopt, {", " + std::filesystem::path(nowhere).lexically_normal().string() + "; TEXTRT_SYSTEM_FOLDER names a folder to look in last\n"}, failed},
      {std::nullopt, "C:\\MISSING.COM",
       {"textrt: run_command finds no command interpreter: COMSPEC is C:\\MISSING.COM, and no such program is there\n"},
       failed},
      {std::string(TEXTRT_BUILD_DIR) + "/libexec/textrt", std::nullopt, {}, "command 0 status 4\r\ncommand 0 status 4\r\n"},
  };
  for (const Case& c : cases) {
    const ChildResult result = run_captured({.argv = {program, "command"},
                                             .environment = {{"TEXTRT_SYSTEM_FOLDER", c.setting}, {"COMSPEC", c.comspec}},
                                             .errors = ChildErrors::captured});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, c.output);
    for (const std::string& part : c.said) {
      EXPECT_NE(result.errors.find(part), std::string::npos) << result.errors;
    }
    // Once, however many commands failed.
    EXPECT_EQ(result.errors.find("textrt:", 1), std::string::npos) << result.errors;
    if (c.said.empty()) {
      EXPECT_EQ(result.errors, "");
    }
  }
}

// With the real interpreter of the system drive, as the collector runs it.
TEST_F(RunCommand, TheRealInterpreterWritesItsListing) {
  const std::string system = dosnames::drive_root('Z');
  ASSERT_FALSE(system.empty());
  ASSERT_TRUE(std::filesystem::exists(system + "/command")) << system;
  ::setenv("COMSPEC", "Z:\\COMMAND", 1);
  folder.write("foo.zip", "x");
  folder.write("ABCDEFGH.ARJ", "x");
  folder.write(".hidden.lzh", "x");
  run_command("dir *.* > dm~tmp");
  std::vector<std::string> starts;
  open_input("DM~TMP", 1);
  while (at_end(1) == 0) {
    const Text line = read_line(1);
    starts.push_back(line.str().substr(0, 12));
  }
  close_file(1);
  delete_file("dm~tmp");
  EXPECT_FALSE(folder.exists("dm~tmp"));
  auto listed = [&](const std::string& start) {
    return std::find(starts.begin(), starts.end(), start) != starts.end();
  };
  EXPECT_TRUE(listed("FOO      ZIP"));
  EXPECT_TRUE(listed("ABCDEFGH ARJ"));
  EXPECT_FALSE(listed("HIDDEN   LZH"));
}

TEST_F(RunCommand, TheCommandSeesTheCurrentFolders) {
  ::setenv("COMSPEC", "Z:\\COMMAND", 1);
  folder.make_folder("GAMES");
  folder.write("GAMES/doom.zip", "x");
  folder.write("top.arj", "x");
  change_folder("games");
  run_command("dir *.* > list");
  ASSERT_TRUE(folder.exists("GAMES/LIST")) << "the output lands in the current folder";
  const std::string listing = folder.read("GAMES/LIST");
  EXPECT_NE(listing.find("DOOM     ZIP"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("TOP      ARJ"), std::string::npos) << listing;
  change_folder("\\");
  run_command("dir *.* > list");
  EXPECT_NE(folder.read("LIST").find("TOP      ARJ"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The pseudo-terminal runner

namespace {
struct PtyRun {
  terminal::StartResult result;
  std::string output;
};
PtyRun run_probe(const std::vector<std::string>& argv, const std::string& input) {
  Pipe in(input);
  PtyRun run;
  run.result = terminal::run_child_on_pty(argv, 25, 80, in.read_end(), [&](std::string_view bytes) { run.output += bytes; });
  return run;
}
}  // namespace

TEST(PtyRunner, RunsOnItsOwnTerminalOf80By25AndForwardsInput) {
  const PtyRun run = run_probe({programs + "/files_pty_probe"}, "hello\r");
  EXPECT_EQ(run.result, terminal::StartResult::started);
  EXPECT_NE(run.output.find("rows=25 cols=80 tty=1 ctty=1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("got=hello"), std::string::npos) << run.output;
}

// Ctrl+C and Ctrl+\ typed for the program are its interrupt: the probe,
// which does not catch SIGINT, ends before it reads its line; and each
// leaves a break request for the run.
TEST(PtyRunner, BreakKeysInterruptTheProgramAndRequestABreak) {
  struct Case {
    const char* typed;
    bool interrupted;
  } cases[] = {{"\x03hello\r", true}, {"\x1chello\r", true}, {"hello\r", false}};
  for (const Case& c : cases) {
    terminal::requests().break_request.store(false);
    const PtyRun run = run_probe({programs + "/files_pty_probe"}, c.typed);
    EXPECT_EQ(run.result, terminal::StartResult::started);
    EXPECT_EQ(run.output.find("got=") == std::string::npos, c.interrupted) << testing::PrintToString(run.output);
    EXPECT_EQ(terminal::requests().break_request.load(), c.interrupted) << testing::PrintToString(std::string(c.typed));
  }
  terminal::requests().break_request.store(false);
}

TEST(PtyRunner, HandsOnEverythingWrittenBeforeTheEnd) {
  const PtyRun run = run_probe({programs + "/files_pty_probe", "flood"}, "");
  EXPECT_EQ(run.result, terminal::StartResult::started);
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), 'x'), 100000);
}

// Each program finds its terminal as a new one, though the runner keeps a
// terminal that no one holds any more for the next program: the modes it
// was made with, and nothing that was typed for the one before.
TEST(PtyRunner, EachProgramFindsItsTerminalAsANewOne) {
  const PtyRun raw = run_probe({"/bin/sh", "-c", "stty raw -echo; printf set"}, "");
  EXPECT_EQ(raw.result, terminal::StartResult::started);
  const PtyRun modes = run_probe({"/bin/stty", "-a"}, "");
  EXPECT_NE(modes.output.find(" icanon"), std::string::npos) << modes.output;
  EXPECT_NE(modes.output.find(" echo "), std::string::npos) << modes.output;
  EXPECT_NE(modes.output.find("rows 25; columns 80"), std::string::npos) << modes.output;
  const PtyRun unread = run_probe({"/bin/sleep", "0.3"}, "typed for sleep\r");
  EXPECT_EQ(unread.result, terminal::StartResult::started);
  const PtyRun next = run_probe({"/bin/sh", "-c", "read -t 0.3 line; echo \"got=[$line]\""}, "");
  EXPECT_NE(next.output.find("got=[]"), std::string::npos) << next.output;
}

TEST(PtyRunner, ReportsAProgramThatCannotStart) {
  EXPECT_EQ(run_probe({"/nonexistent/program"}, "").result, terminal::StartResult::cannot_start);
  EXPECT_EQ(terminal::run_child({"/nonexistent/program"}), terminal::StartResult::cannot_start);
  EXPECT_EQ(terminal::run_child({"/bin/true"}), terminal::StartResult::started);
}
