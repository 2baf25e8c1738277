#include "textrt/system/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "textrt/system/dos_text.h"

extern char** environ;

namespace textrt::system {
namespace {

// posix_spawn's attributes and file actions for one start, freed however the
// start ends. Keeps the first error met while they are filled in: the start
// then fails with it.
class Plan {
 public:
  Plan() {
    check(::posix_spawnattr_init(&attributes_));
    check(::posix_spawn_file_actions_init(&actions_));
  }
  ~Plan() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  void check(int error) {
    if (error_ == 0) error_ = error;
  }
  int error() const { return error_; }
  posix_spawnattr_t* attributes() { return &attributes_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
  int error_ = 0;
};

// Every signal at its default action and none blocked, but SIGXFSZ where the
// caller asks for it ignored: a signal left out of the default set keeps what
// it has here, and an ignored one stays ignored across exec.
void set_signal_policy(Plan& plan, const SpawnSettings& settings, short& flags) {
  sigset_t defaults, none;
  sigfillset(&defaults);  // the C library's own signals are not in it
  if (settings.file_size_signal == FileSizeSignal::ignored) {
    sigdelset(&defaults, SIGXFSZ);
    std::signal(SIGXFSZ, SIG_IGN);
  }
  sigemptyset(&none);
  flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  plan.check(::posix_spawnattr_setsigdefault(plan.attributes(), &defaults));
  plan.check(::posix_spawnattr_setsigmask(plan.attributes(), &none));
}

// The three standard streams, then no other descriptor: close-on-exec is
// not relied on, since a descriptor someone opened without it would leak.
void set_descriptor_policy(Plan& plan, const SpawnSettings& settings) {
  posix_spawn_file_actions_t* actions = plan.actions();
  if (settings.terminal != nullptr) {
    // Opened by a session leader without a terminal (and without O_NOCTTY),
    // the terminal becomes its controlling terminal.
    plan.check(::posix_spawn_file_actions_addopen(actions, 0, settings.terminal, O_RDWR, 0));
    plan.check(::posix_spawn_file_actions_adddup2(actions, 0, 1));
    plan.check(::posix_spawn_file_actions_adddup2(actions, 0, 2));
  } else {
    const int given[3] = {settings.input, settings.output, settings.error};
    int null_stream = -1;  // the first stream made /dev/null, which the others then share
    for (int stream = 0; stream < 3; ++stream) {
      if (given[stream] == null_device && null_stream >= 0) {
        plan.check(::posix_spawn_file_actions_adddup2(actions, null_stream, stream));
      } else if (given[stream] == null_device) {
        plan.check(::posix_spawn_file_actions_addopen(actions, stream, "/dev/null", O_RDWR, 0));
        null_stream = stream;
      } else if (given[stream] != stream) {
        plan.check(::posix_spawn_file_actions_adddup2(actions, given[stream], stream));
      }
    }
  }
  const int first_closed = 3 + static_cast<int>(settings.handed.size());
  for (std::size_t i = 0; i < settings.handed.size(); ++i) {
    if (settings.handed[i] < first_closed) plan.check(EINVAL);
    plan.check(::posix_spawn_file_actions_adddup2(actions, settings.handed[i], 3 + static_cast<int>(i)));
  }
  plan.check(::posix_spawn_file_actions_addclosefrom_np(actions, first_closed));
}

// Lowers this process's soft file-size limit while a program is started, so
// that the program starts with it; put back at once.
class FileSizeLimitForStart {
 public:
  explicit FileSizeLimitForStart(std::uint64_t limit) {
    if (limit == 0 || ::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    struct rlimit lowered = saved_;
    if (lowered.rlim_cur == RLIM_INFINITY || lowered.rlim_cur > limit) lowered.rlim_cur = limit;
    lowered_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    failed_ = !lowered_;
  }
  ~FileSizeLimitForStart() {
    if (lowered_) ::setrlimit(RLIMIT_FSIZE, &saved_);
  }
  FileSizeLimitForStart(const FileSizeLimitForStart&) = delete;
  FileSizeLimitForStart& operator=(const FileSizeLimitForStart&) = delete;
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  struct rlimit saved_{};
  bool lowered_ = false;
  bool failed_ = false;
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a search may take: a regular, executable file that is not the one
// skipped.
class Acceptable {
 public:
  explicit Acceptable(const std::string& skip_file) {
    have_skip_ = !skip_file.empty() && ::stat(skip_file.c_str(), &skip_) == 0;
  }
  bool operator()(const std::string& path) const {
    struct stat file{};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || ::access(path.c_str(), X_OK) != 0) return false;
    return !(have_skip_ && same_file(file, skip_));
  }

 private:
  struct stat skip_{};
  bool have_skip_ = false;
};

std::string find_with(const std::string& folder, const ProgramSearch& search, const Acceptable& acceptable) {
  for (const std::string& name : search.names) {
    const std::string path = folder + "/" + name;
    if (acceptable(path)) return path;
    if (search.name_case == NameCase::any) {
      const std::string lower = folder + "/" + lower_ascii(name);
      if (lower != path && acceptable(lower)) return lower;
    }
  }
  if (search.name_case == NameCase::exact) return {};
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (found.empty()) {
    const dirent* item = ::readdir(dir);
    if (item == nullptr) break;
    for (const std::string& name : search.names) {
      if (::strcasecmp(item->d_name, name.c_str()) != 0) continue;
      const std::string path = folder + "/" + item->d_name;
      if (acceptable(path)) found = path;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

Spawned spawn_program(const std::string& path, const std::vector<std::string>& argv, const SpawnSettings& settings) {
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  Plan plan;
  short flags = 0;
  if (settings.session == Session::own) flags |= POSIX_SPAWN_SETSID;
  set_signal_policy(plan, settings, flags);
  if (settings.directory != nullptr) {
    plan.check(::posix_spawn_file_actions_addchdir_np(plan.actions(), settings.directory));
  }
  set_descriptor_policy(plan, settings);
  plan.check(::posix_spawnattr_setflags(plan.attributes(), flags));
  if (plan.error() != 0) return {.error = plan.error()};

  const FileSizeLimitForStart limit(settings.file_size_limit);
  if (limit.failed()) return {.error = EPERM};
  char* const* environment = settings.environment != nullptr ? settings.environment : environ;
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, path.c_str(), plan.actions(), plan.attributes(), arguments.data(), environment);
  if (error != 0) return {.error = error};
  return {.pid = pid};
}

ProgramEnd wait_for_program(pid_t pid, Waiting waiting, Reaping reaping) {
  const int options = WEXITED | (waiting == Waiting::look_only ? WNOHANG : 0) |
                      (reaping == Reaping::leave_it ? WNOWAIT : 0);
  siginfo_t info{};
  int result;
  do {
    info = siginfo_t{};
    result = ::waitid(P_PID, static_cast<id_t>(pid), &info, options);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return {.ended = true};  // no such child: nothing to wait for
  if (info.si_pid != pid) return {};       // a look only, and it runs on
  if (info.si_code == CLD_EXITED) return {.ended = true, .exit_status = info.si_status};
  return {.ended = true, .signal = info.si_status};
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

std::string find_in_folder(const std::string& folder, const ProgramSearch& search) {
  return find_with(folder, search, Acceptable(search.skip_file));
}

std::string find_on_path(std::string_view folders, const ProgramSearch& search) {
  const Acceptable acceptable(search.skip_file);
  struct stat skip{};
  const bool have_skip = !search.skip_folder.empty() && ::stat(search.skip_folder.c_str(), &skip) == 0;
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    if (folder.empty() || folder[0] != '/') continue;
    std::string found = find_with(folder, search, acceptable);
    if (found.empty()) continue;
    // The folder skipped is looked at only where a program was found.
    struct stat status{};
    if (have_skip && (::stat(folder.c_str(), &status) != 0 || same_file(status, skip))) continue;
    return found;
  }
  return {};
}

}  // namespace textrt::system
