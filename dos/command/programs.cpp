#include "dos/command/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/adapters/archiver_rows.h"
#include "dos/command/message.h"
#include "dos/running/process.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/spawn.h"
#include "textrt/system/dos_text.h"

namespace dos {

using textrt::system::upper_ascii;

namespace {

namespace dn = textrt::dosnames;
namespace system = textrt::system;

bool is_program(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The names a command word may have on the host: the word itself, and
// without a DOS program extension.
std::vector<std::string> host_names_for(std::string_view word) {
  std::vector<std::string> names{std::string(word)};
  const std::string upper = upper_ascii(word);
  if (upper.size() > 4 && (upper.ends_with(".EXE") || upper.ends_with(".COM")))
    names.emplace_back(word.substr(0, word.size() - 4));
  return names;
}

std::string find_by_dos_path(std::string_view word) {
  const dn::Result<dn::FullName> full = dn::full_name(word, dn::Naming::dos_name);
  if (!full.ok() || full->wildcard) return {};
  const dn::Result<dn::Found> found = dn::find_file(*full);
  if (!found.ok()) return {};
  const dn::Result<std::string> host_path = dn::host_path(found->place);
  return host_path.ok() && is_program(*host_path) ? *host_path : std::string{};
}

// The adapter of a program found in our own folder under an adapter's
// name, or nullptr.
AdapterMain own_adapter(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.substr(0, slash) != own_folder()) return nullptr;
  return adapter_main(std::string_view(path).substr(slash + 1));
}

}  // namespace

int start_program(const std::vector<std::string>& words, Start start) {
  const std::string path = find_program(words[0], own_folder());
  if (path.empty()) {
    message("Bad command or file name");
    return 1;
  }
  std::vector<std::string> args = words;
  args[0] = path;
  std::fflush(nullptr);
  if (start == Start::in_place) {
    // Our own adapters run in this process: an exec would only start the
    // same code again, at the cost of one more program start per archive.
    if (const AdapterMain adapter = own_adapter(path)) return adapter({words.begin() + 1, words.end()});
    // Any other program takes this process over as it is (no new process
    // is started): it keeps the signals and descriptors the interpreter was
    // given.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    message("Cannot start " + words[0] + ": " + std::strerror(errno));
    return 1;
  }
  const system::Spawned child = system::spawn_program(path, args, {});
  if (!child.started()) {
    message("Cannot start " + words[0] + ": " + std::strerror(child.error));
    return 1;
  }
  return system::wait_for_program(child.pid).shell_status();
}

std::string find_program(std::string_view word, const std::string& folder) {
  if (word.empty()) return {};
  if (word.find_first_of("\\:") != std::string_view::npos) return find_by_dos_path(word);
  if (word.find('/') != std::string_view::npos || word == "." || word == "..") return {};
  const system::ProgramSearch search{.names = host_names_for(word), .name_case = system::NameCase::any};
  if (!folder.empty()) {
    std::string found = system::find_in_folder(folder, search);
    if (!found.empty()) return found;
  }
  const char* path_variable = std::getenv("PATH");
  return system::find_on_path(path_variable != nullptr ? path_variable : "", search);
}

}  // namespace dos
