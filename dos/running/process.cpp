#include "dos/running/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "textrt/system/spawn.h"

extern char** environ;

namespace dos {

namespace system = textrt::system;

namespace {

// The signals that would end us at once: caught, so that the archiver is
// stopped and the work folder removed first. (Those that cannot be caught,
// or that come from a crash, leave that to the archiver's guard.)
constexpr int termination_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

volatile std::sig_atomic_t termination = 0;
volatile pid_t running_child = 0;

void on_termination(int) {
  termination = 1;
  const pid_t child = running_child;
  if (child > 0) kill(-child, SIGKILL);
}

std::vector<std::string> child_environment(const std::vector<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool keep = true;
    for (const std::string& name : unset)
      if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') keep = false;
    if (keep) environment.emplace_back(text);
  }
  return environment;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

void kill_group(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Waits for the child and collects its output until it ends, the deadline
// passes, the output grows too large or a termination signal arrives.
void watch_child(pid_t pid, int pid_fd, int output_fd, std::chrono::steady_clock::time_point deadline,
                 const RunOptions& options, RunResult& result) {
  using clock = std::chrono::steady_clock;
  system::ProgramEnd end;
  bool exited = false;
  bool output_open = output_fd >= 0;
  while (!exited) {
    if (termination) {
      result.interrupted = true;
      kill_group(pid);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      result.timed_out = true;
      kill_group(pid);
      break;
    }
    struct pollfd watched[2];
    int count = 0;
    if (output_open) watched[count++] = {.fd = output_fd, .events = POLLIN, .revents = 0};
    if (pid_fd >= 0) watched[count++] = {.fd = pid_fd, .events = POLLIN, .revents = 0};
    // Without a pidfd the child's end is noticed by looking often.
    const int wait_ms = pid_fd >= 0 ? static_cast<int>(left < INT_MAX ? left : INT_MAX) : (left < 5 ? static_cast<int>(left) : 5);
    const int ready = poll(watched, static_cast<nfds_t>(count), wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (output_open && ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[65536];
      const ssize_t n = read(output_fd, buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (result.output.size() > options.output_limit) {
          result.output_overflow = true;
          kill_group(pid);
          break;
        }
      } else if (n == 0 || errno != EINTR) {
        output_open = false;
      }
    }
    end = system::wait_for_program(pid, system::Waiting::look_only);
    exited = end.ended;
  }
  if (!exited) {
    static_cast<void>(system::wait_for_program(pid));
  } else if (output_open) {
    // The child has ended: take what it left in the pipe, without waiting
    // for anything it may have started and left running.
    fcntl(output_fd, F_SETFL, O_NONBLOCK);
    char buffer[65536];
    ssize_t n;
    while ((n = read(output_fd, buffer, sizeof buffer)) > 0 && result.output.size() <= options.output_limit)
      result.output.append(buffer, static_cast<std::size_t>(n));
  }
  kill(-pid, SIGKILL);  // whatever is left of its process group
  if (exited && end.exit_status >= 0 && !result.timed_out && !result.output_overflow)
    result.status = end.exit_status;
  // The processor-time limit its guard gave it: SIGXCPU, or SIGKILL at the
  // hard limit a second later (no one else here kills it so).
  if (exited && options.guard.cpu_seconds > 0 && (end.signal == SIGXCPU || end.signal == SIGKILL) &&
      !result.interrupted)
    result.timed_out = true;
}

}  // namespace

std::string own_folder() {
  // A process's own program does not move.
  static const std::string folder = [] {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string{};
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash == 0 ? 1 : slash);
  }();
  return folder;
}

std::string find_host_program(std::string_view name, const std::string& skip_folder) {
  const char* path_variable = std::getenv("PATH");
  return system::find_on_path(path_variable != nullptr ? path_variable : "/usr/local/bin:/usr/bin:/bin",
                            {.names = {std::string(name)}, .skip_folder = skip_folder, .skip_file = "/proc/self/exe"});
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) wait();
  if (pid_fd_ >= 0) close(pid_fd_);
  if (output_fd_ >= 0) close(output_fd_);
}

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& args,
                               const RunOptions& options)
    : options_(options), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds)) {
  std::vector<std::string> environment = child_environment(options.unset);
  environment.insert(environment.end(), options.add.begin(), options.add.end());
  std::vector<char*> envp = pointers(environment);
  int pipe_fds[2] = {-1, -1};
  if (options.capture_output && pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  const int output = options.capture_output ? pipe_fds[1] : system::null_device;
  const bool guarded = !options.guard.program.empty();
  const system::Spawned child = system::spawn_program(
      guarded ? options.guard.program : path, guarded ? guard_arguments(options.guard, getpid(), path, args) : args,
      {.session = system::Session::own,
       .input = system::null_device,
       .output = output,
       .error = output,
       .directory = options.directory.empty() ? nullptr : options.directory.c_str(),
       .environment = envp.data(),
       .file_size_signal = system::FileSizeSignal::ignored,
       .file_size_limit = options.file_size_limit});
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (!child.started()) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    return;
  }
  pid_ = child.pid;
  output_fd_ = pipe_fds[0];
  pid_fd_ = system::open_pidfd(pid_);
  running_child = pid_;
  result_.started = true;
}

const RunResult& RunningProgram::wait() {
  if (pid_ <= 0) return result_;
  watch_child(pid_, pid_fd_, output_fd_, deadline_, options_, result_);
  running_child = 0;
  pid_ = -1;
  return result_;
}

void RunningProgram::move_off_this_processor() {
  cpu_set_t processors;
  if (pid_ <= 0 || sched_getaffinity(pid_, sizeof processors, &processors) != 0) return;
  const int here = sched_getcpu();
  if (here < 0 || !CPU_ISSET(here, &processors) || CPU_COUNT(&processors) < 2) return;
  cpu_set_t elsewhere = processors;
  CPU_CLR(here, &elsewhere);
  // The move happens when the mask is set; the full mask is then given back.
  if (sched_setaffinity(pid_, sizeof elsewhere, &elsewhere) == 0) sched_setaffinity(pid_, sizeof processors, &processors);
}

RunResult run_archiver(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  RunningProgram program(path, args, options);
  return program.wait();
}

void catch_termination_signals() {
  struct sigaction action{};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait in poll ends at once
  for (int signal_number : termination_signals) sigaction(signal_number, &action, nullptr);
}

bool termination_requested() { return termination != 0; }

}  // namespace dos
