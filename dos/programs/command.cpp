// command: the system's command interpreter. "command /C LINE" runs one
// line and ends with its status; "command" alone prompts for lines until
// exit or the end of its input.
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>
#include <strings.h>

#include "dos/running/archiver_guard.h"
#include "dos/command/interpreter.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_handover.h"
#include "textrt/system/resident_program.h"
#include "textrt/system/write_all.h"

namespace {

// The prompt and the usage line; what cannot be written is lost, and the
// lines are still read.
void write_text(std::string_view text) { static_cast<void>(textrt::system::write_all(1, text)); }

// Reads one line from standard input a byte at a time, so that nothing
// meant for the programs it starts is read ahead. False at the end.
bool read_typed_line(std::string& line) {
  line.clear();
  char c;
  ssize_t n;
  while ((n = read(0, &c, 1)) == 1) {
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
  return !line.empty();
}

int interactive() {
  // Ctrl+C belongs to the program that runs, not to the prompt.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  // A terminal sends what is typed in UTF-8: a name typed as "café" is the
  // DOS name CAF\x82 (characters code page 437 lacks are dropped, as the
  // library's keyboard drops them). Lines from a file or a pipe are taken as
  // the bytes they are.
  const bool typed = isatty(0) == 1;
  std::string line;
  bool first = true;
  while (true) {
    write_text(first ? "C:\\>" : "\r\nC:\\>");
    first = false;
    if (!read_typed_line(line)) {
      write_text("\r\n");
      return 0;
    }
    if (typed) line = textrt::dosnames::code_page_text(line).bytes;
    if (dos::is_exit(line)) return dos::exit_status(line);
    dos::run_line(line, dos::Start::child);
  }
}

int command_main(int argc, char** argv) {
  if (dos::is_guard_call(argc, argv)) return dos::guard_main(argc, argv);
  // The names of the current folder, from the program that started us; no
  // program started from here gets them. No folder is kept by a watch of
  // our own: for the few names one command looks up, it would cost more
  // than it saves (the system takes milliseconds to tear a watch down at
  // the end of a process).
  textrt::dosnames::take_handed_folder();
  // A write past a file-size limit fails, and what was being written is
  // said to be cut short, rather than this process being killed halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) return interactive();
  const std::string first = argv[1];
  if (first.size() < 2 || strncasecmp(first.c_str(), "/c", 2) != 0) {
    write_text("Usage: command [/C line]\r\n");
    return 1;
  }
  // The line is one argument as a rule; more are joined with spaces.
  std::string line = first.substr(2);
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  return dos::run_line(line, dos::Start::in_place);
}

// A copy of a resident interpreter runs as one just started with its
// arguments.
int run_copy(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return command_main(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

int main(int argc, char** argv) {
  // Resident for a run, the interpreter returns here in each copy it makes
  // for a command (textrt/system/resident_program.h).
  if (std::optional<std::vector<std::string>> copy = textrt::system::serve_copies(argc, argv)) return run_copy(*copy);
  return command_main(argc, argv);
}
