// run_command: the command interpreter named by COMSPEC, run on the screen.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "textrt/commands.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/dosnames/drives.h"
#include "textrt/dosnames/folder_handover.h"
#include "textrt/system/resident_program.h"
#include "textrt/terminal/console.h"
#include "textrt/internal/commands.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/run.h"
#include "textrt/internal/screen.h"

extern char** environ;

namespace textrt {
namespace {

namespace dn = dosnames;

// The longest command line the interpreter takes.
constexpr std::size_t longest_command = 124;

// Says on standard error, in the library's words, why no interpreter
// starts: what COMSPEC names, and for the system drive where it was looked
// for and the setting that names one more place.
void say_no_interpreter(const std::string& comspec, const std::string& why) {
  std::string line = "run_command finds no command interpreter: COMSPEC is " + comspec;
  const bool system_drive = comspec.size() >= 2 && (comspec[0] == 'Z' || comspec[0] == 'z') && comspec[1] == ':';
  if (!system_drive || !dn::system_folder().empty()) {
    detail::say_on_standard_error(line + ", " + why);
    return;
  }
  line += ", on the system drive, and no folder holds its interpreter (command): looked in";
  const std::vector<std::string> places = dn::system_folder_places();
  for (std::size_t i = 0; i < places.size(); ++i) line += (i == 0 ? " " : ", ") + places[i];
  const char* setting = std::getenv("TEXTRT_SYSTEM_FOLDER");
  line += std::string("; ") + "TEXTRT_SYSTEM_FOLDER" + " names a folder to look in last" +
          (setting == nullptr || *setting == '\0' ? " (it is not set)" : "");
  detail::say_on_standard_error(line);
}

// The host file of the interpreter named by the DOS name: a regular file
// that may be executed, else an illegal function call, said on standard
// error first.
std::string interpreter_path(const std::string& dos_name) {
  auto no_interpreter = [&dos_name](const std::string& why) {
    say_no_interpreter(dos_name, why);
    detail::fail(Code::illegal_function_call);
  };
  const dn::Result<dn::FullName> full = dn::full_name(dos_name, dn::Naming::dos_name);
  if (!full.ok() || full->wildcard || full->last.empty()) no_interpreter("which names no program");
  const dn::Result<dn::Found> found = dn::find_file(*full);
  if (!found.ok()) no_interpreter("and no such program is there");
  const dn::Result<std::string> host_path = dn::host_path(found->place);
  if (!host_path.ok()) no_interpreter("and no such program is there");
  if (::access(host_path->c_str(), X_OK) != 0) no_interpreter("which may not be run");
  return *host_path;
}

// Keyboard watch, cursor and screen around a command on the terminal; put
// back however the command ends.
class CommandOnScreen {
 public:
  CommandOnScreen() {
    detail::keyboard_suspend();
    detail::show_cursor_for_command();
  }
  ~CommandOnScreen() {
    detail::hide_cursor_after_command();
    detail::keyboard_resume();
    detail::cursor_after_command();
  }
  CommandOnScreen(const CommandOnScreen&) = delete;
  CommandOnScreen& operator=(const CommandOnScreen&) = delete;
};

// On the terminal the command runs on the library's pseudo-terminal and
// writes into the screen. With standard output redirected (a log) it writes
// where the program's own output goes: it shares the program's streams, and
// the keyboard watch stays, so that a break key interrupts the command and
// then ends the run.
console::StartResult start_interpreter(const std::vector<std::string>& argv, const console::Handed& handed,
                                        int& status) {
  if (!detail::screen_on_terminal() || !detail::stdout_is_console()) {
    return console::run_child(argv, handed, &status);
  }
  CommandOnScreen screen;
  return console::run_on_terminal(
      argv, 25, 80, detail::terminal_input_fd(), [](std::string_view bytes) { detail::console_write(bytes); },
      handed, &status);
}

// The exit status of the last command run; 0 before the first.
int last_command_status = 0;

// Whether a host file is our own interpreter, the one in the system folder:
// only that one is handed the names of the current folder.
bool is_own_interpreter(const std::string& host_path) {
  // Where our own programs are does not change while we run.
  static const std::string folder = dn::system_folder();
  struct stat ours {}, given {};
  return !folder.empty() && ::stat((folder + "/command").c_str(), &ours) == 0 &&
         ::stat(host_path.c_str(), &given) == 0 && ours.st_dev == given.st_dev && ours.st_ino == given.st_ino;
}

// Our own interpreter, kept resident for the run from its first command on:
// each command is then a fresh copy of it, made while the program does its
// own work, instead of a program start (textrt/system/resident_program.h).
// Null when it cannot be started: the command is then started as any other.
system::ResidentProgram* resident_interpreter(const std::string& host_path) {
  static system::ResidentProgram resident;
  if (resident.running() && resident.path() == host_path) return &resident;
  return resident.start(host_path) ? &resident : nullptr;
}

// Our environment, with the variables given (a hand-over's, the current
// folders) in place of any of their names that are there already.
std::vector<char*> environment_with(const std::vector<std::string>& variables) {
  auto replaced = [&](std::string_view item) {
    for (const std::string& variable : variables) {
      if (item.starts_with(std::string_view(variable).substr(0, variable.find('=') + 1))) return true;
    }
    return false;
  };
  std::vector<char*> environment;
  for (char** item = environ; *item != nullptr; ++item) {
    if (!replaced(*item)) environment.push_back(*item);
  }
  for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  return environment;
}

}  // namespace

void run_command(const Text& command, Place where) {
  detail::CallPlace place(where);
  if (command.size() > longest_command) detail::fail(Code::illegal_function_call);
  // A command line reaches the interpreter as one C string: a NUL byte
  // would silently cut it.
  if (command.view().find('\0') != std::string_view::npos) detail::fail(Code::illegal_function_call);
  const char* comspec = std::getenv("COMSPEC");
  const std::string host_path = interpreter_path(comspec != nullptr ? comspec : "\\COMMAND.COM");
  std::vector<std::string> argv{host_path};
  if (!command.empty()) {
    argv.emplace_back("/C");
    argv.emplace_back(command.view());
  }
  // The interpreter and the adapters in it take the names of the current
  // folder from us rather than reading it again (folder_handover.h).
  const bool own = is_own_interpreter(host_path);
  const dn::FolderHandover handover = own ? dn::hand_over_current_folder() : dn::FolderHandover();
  // The command sees the current folders of our drives.
  std::vector<std::string> variables;
  if (!handover.empty()) variables.push_back(handover.variable());
  if (std::string folders = dn::current_folders_variable(); !folders.empty()) variables.push_back(std::move(folders));
  std::vector<char*> environment;
  console::Handed handed;
  if (!variables.empty()) {
    environment = environment_with(variables);
    handed = console::Handed{.descriptors = handover.descriptors(), .environment = environment.data()};
  }
  if (own) handed.resident = resident_interpreter(host_path);
  int status = 0;
  switch (start_interpreter(argv, handed, status)) {
    case console::StartResult::started: last_command_status = status; return;
    case console::StartResult::no_memory: detail::fail(Code::out_of_memory);
    case console::StartResult::cannot_start: detail::fail(Code::illegal_function_call);
  }
}

int command_status() { return last_command_status; }

namespace detail {

void commands_start() {
  if (std::getenv("COMSPEC") == nullptr) ::setenv("COMSPEC", "Z:\\COMMAND", 1);
}

}  // namespace detail

SystemFolder find_system_folder() {
  return SystemFolder{.folder = dn::system_folder(), .searched = dn::system_folder_places()};
}

}  // namespace textrt
