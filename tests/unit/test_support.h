// What several unit tests need: the code a call fails with, pipes, folders
// of their own, files read and written whole, programs run as child
// processes with their output captured, and code run in a child process
// under limits that must not reach the test process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "textrt/failures.h"
#include "textrt/dosnames/dos_names.h"

extern char** environ;

// ---- failures ----

// The code a call fails with, Code::none when it completes.
inline textrt::Code code_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const textrt::Failure& failure) {
    return static_cast<textrt::Code>(failure.code);
  }
  return textrt::Code::none;
}

namespace textrt {
// A code in a test's failure message: its number.
inline void PrintTo(Code code, std::ostream* out) { *out << number(code); }
}  // namespace textrt

// ---- pipes ----

// A pipe whose ends close with it; what it is made with waits in it to be
// read. Neither end reaches a child process unless passed on by name.
class Pipe {
 public:
  explicit Pipe(const std::string& contents = "") {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (!contents.empty() && ::write(fds_[1], contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
      throw std::runtime_error("write");
    }
  }
  ~Pipe() {
    close_write_end();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_write_end() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // What has been written so far, without waiting for more.
  std::string take() {
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    std::string s;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<std::size_t>(n));
    return s;
  }

 private:
  int fds_[2];
};

// ---- files and folders ----

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The /proc stat line of a process; empty once it is gone. A process reaped
// between the open and the read makes the read fail (ESRCH), where a stream
// would throw: that is gone as well.
inline std::string process_stat(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char bytes[1024];
  const ssize_t n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
}

// Writes the file whole, making the folders above it first.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A new folder under /tmp named after `prefix`, removed with all it holds
// when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Give write permission back so that read-only files and folders go too.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A scratch folder that the test process works in: the current directory
// while it lives, so that drive C: is this folder.
class TempFolder {
 public:
  TempFolder() {
    char old[PATH_MAX];
    old_cwd_ = ::getcwd(old, sizeof old) ? old : "/";
    enter();
  }
  ~TempFolder() {
    [[maybe_unused]] const int ignored = ::chdir(old_cwd_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes this folder the current directory and drive C: again.
  void enter() const {
    if (::chdir(path().c_str()) != 0) std::abort();
    textrt::dosnames::init_drives();
  }

  const std::string& path() const { return folder_.path(); }
  std::string at(const std::string& name) const { return path() + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const { write_file(at(name), bytes); }
  std::string read(const std::string& name) const { return read_file(at(name)); }
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0;
  }
  void make_folder(const std::string& name) const { std::filesystem::create_directories(at(name)); }

 private:
  ScratchFolder folder_{"textrt-files"};
  std::string old_cwd_;
};

// ---- child processes ----

// Where a child's standard error goes.
enum class ChildErrors {
  inherited,    // to ours
  captured,     // into ChildResult::errors
  with_output,  // into ChildResult::output, in the order written
};

struct Child {
  std::vector<std::string> argv;  // argv[0] is a path, or a name looked up on PATH
  std::string input = {};         // all of standard input; it ends after it
  std::string folder = {};        // the folder it starts in; empty: ours
  // Changes to our environment: a variable set, or removed when it has no value.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
  ChildErrors errors = ChildErrors::inherited;
};

struct ChildResult {
  std::string output;
  std::string errors;
  int status = -1;  // exit status, 127 when it could not start, -1 when it did not exit normally
};

namespace test_support_detail {

inline std::vector<std::string> environment_with(const Child& child) {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
  for (const auto& [name, value] : child.environment) {
    std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
    if (value) variables.push_back(name + "=" + *value);
  }
  return variables;
}

inline std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both descriptors (-1: none) to their ends.
inline void read_to_end(int out, std::string& output, int err, std::string& errors) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&output, &errors};
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
  }
}

}  // namespace test_support_detail

// Runs the child to its end, started with posix_spawn: its standard input
// is child.input, its standard output is captured.
inline ChildResult run_captured(const Child& child) {
  namespace d = test_support_detail;
  ChildResult result;
  Pipe in, out, err;
  // All of the input waits in the pipe before the child starts, so that
  // nothing is written to a child that has gone.
  if (!child.input.empty()) {
    const int wanted = static_cast<int>(child.input.size());
    if (::fcntl(in.write_end(), F_GETPIPE_SZ) < wanted && ::fcntl(in.write_end(), F_SETPIPE_SZ, wanted) < wanted) {
      throw std::runtime_error("input larger than a pipe holds");
    }
    if (::write(in.write_end(), child.input.data(), child.input.size()) != static_cast<ssize_t>(child.input.size())) {
      throw std::runtime_error("write");
    }
  }
  in.close_write_end();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read_end(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end(), 1);
  if (child.errors == ChildErrors::with_output) posix_spawn_file_actions_adddup2(&actions, out.write_end(), 2);
  if (child.errors == ChildErrors::captured) posix_spawn_file_actions_adddup2(&actions, err.write_end(), 2);
  if (!child.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.folder.c_str());
  std::vector<std::string> argv = child.argv;
  std::vector<std::string> variables = d::environment_with(child);
  const std::vector<char*> argv_pointers = d::pointers_to(argv);
  const std::vector<char*> variable_pointers = d::pointers_to(variables);
  const bool on_path = argv.at(0).find('/') == std::string::npos;
  pid_t pid = -1;
  const int failed = on_path ? ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argv_pointers.data(), variable_pointers.data())
                             : ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argv_pointers.data(), variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    result.status = 127;
    return result;
  }
  out.close_write_end();
  err.close_write_end();
  d::read_to_end(out.read_end(), result.output, child.errors == ChildErrors::captured ? err.read_end() : -1, result.errors);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The program argv[0], given input, its standard error ours.
inline ChildResult run_captured(const std::vector<std::string>& argv, const std::string& input = "") {
  return run_captured(Child{.argv = argv, .input = input});
}

// ---- limits in a child process ----

// Runs body in a copy of this process made by fork, so that what it
// changes (limits, user, signals, open files) stays there, and gives the
// copy's exit status: body's result, 125 when body threw, -1 when the copy
// did not exit normally.
inline int exit_status_in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 125;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets the soft and the hard limit of a resource of this process.
inline bool set_limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  return ::setrlimit(resource, &limit) == 0;
}
