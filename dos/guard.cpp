#include "dos/guard.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dos/workspace.h"
#include "textrt/host/spawn.h"

namespace dos {
namespace {

namespace host = textrt::host;

// The name a guard is started under; then the adapter's process id, the
// processor-time limit and the work folder, the archiver's path (these five
// always), and the archiver's arguments.
constexpr const char* guard_name = "textrt-guard";
constexpr int fixed_arguments = 5;

// Without a pidfd, how often the guard looks whether either has gone.
constexpr int look_ms = 50;

bool parse_number(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0;
}

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 127;
}

// The adapter has gone: the archiver goes, then what it worked in, then
// anything of this process group that is left, this guard last.
[[noreturn]] void adapter_gone(pid_t archiver, const std::string& work_folder) {
  if (archiver > 0) {
    kill(archiver, SIGKILL);
    while (waitpid(archiver, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (!work_folder.empty()) remove_folder(work_folder);
  kill(0, SIGKILL);
  _exit(125);
}

bool adapter_alive(pid_t adapter) { return getppid() == adapter; }

}  // namespace

std::vector<std::string> guard_arguments(const GuardRequest& request, pid_t adapter, const std::string& path,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> arguments{guard_name, std::to_string(adapter), std::to_string(request.cpu_seconds),
                                     request.work_folder, path};
  arguments.insert(arguments.end(), args.begin(), args.end());
  return arguments;
}

bool is_guard_call(int argc, char** argv) { return argc > fixed_arguments && std::strcmp(argv[0], guard_name) == 0; }

int guard_main(int argc, char** argv) {
  long adapter_number = 0;
  long cpu_seconds = 0;
  if (argc <= fixed_arguments || !parse_number(argv[1], adapter_number) || !parse_number(argv[2], cpu_seconds))
    return 127;
  const pid_t adapter = static_cast<pid_t>(adapter_number);
  const std::string work_folder = argv[3];
  // Watched before it is asked whether the adapter is still there, so that
  // an end between the two is not missed.
  const int adapter_fd = host::open_pidfd(adapter);
  if (!adapter_alive(adapter)) adapter_gone(-1, work_folder);
  if (cpu_seconds > 0) {
    // The hard limit a second later ends an archiver that ignores SIGXCPU.
    const struct rlimit limit{.rlim_cur = static_cast<rlim_t>(cpu_seconds),
                              .rlim_max = static_cast<rlim_t>(cpu_seconds + 1)};
    setrlimit(RLIMIT_CPU, &limit);
  }
  // The archiver stays in this guard's session and process group, where the
  // adapter's kill of the group reaches it; its streams, folder, environment
  // and file-size limit are the guard's, which the adapter chose.
  const std::vector<std::string> args(argv + fixed_arguments, argv + argc);
  const host::Spawned archiver = host::spawn_program(argv[fixed_arguments - 1], args,
                                                     {.file_size_signal = host::FileSizeSignal::ignored});
  if (!archiver.started()) return 127;
  const int archiver_fd = host::open_pidfd(archiver.pid);
  while (true) {
    int wait_status = 0;
    const pid_t done = waitpid(archiver.pid, &wait_status, WNOHANG);
    if (done == archiver.pid) return exit_status_of(wait_status);
    if (!adapter_alive(adapter)) adapter_gone(archiver.pid, work_folder);
    struct pollfd watched[2];
    nfds_t count = 0;
    if (archiver_fd >= 0) watched[count++] = {.fd = archiver_fd, .events = POLLIN, .revents = 0};
    if (adapter_fd >= 0) watched[count++] = {.fd = adapter_fd, .events = POLLIN, .revents = 0};
    poll(watched, count, archiver_fd >= 0 && adapter_fd >= 0 ? -1 : look_ms);
  }
}

}  // namespace dos
