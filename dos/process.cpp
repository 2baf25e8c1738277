/*
 * Finds a host program on PATH and runs it as a child with limits on time, output and file size.
 * run_program prepares arguments and environment, forks, and leaves the child to start_child and
 * the waiting to watch_child, which also kills and reaps it. The signal handler shares two
 * variables with them: the termination flag and the id of the running child. There is one such id,
 * so one child runs at a time.
 */
#include "dos/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace dos {
namespace {

// Never reset: after a termination signal, a child started later is killed at the watch's first
// look.
volatile std::sig_atomic_t termination = 0;
// 0 while no child runs; the handler tests for it because kill(-0) would hit our own process
// group.
volatile pid_t running_child = 0;

void on_termination(int) {
  termination = 1;
  const pid_t child = running_child;
  if (child > 0) kill(-child, SIGKILL);
}

// Compares device and inode, so a folder reached through a link or another spelling still counts
// as the same.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The '=' test makes whole names match: unsetting "ZIP" drops "ZIP=-q" but keeps "ZIPOPT=-q".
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

// The pointers lead into strings, which must outlive them and stay unchanged; the null at the end
// is what execve stops at.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// In the child, after fork: only async-signal-safe calls until exec.
[[noreturn]] void start_child(const char* path, char* const* argv, char* const* envp, const RunOptions& options,
                              int output_fd) {
  // Makes the child the leader of a new group whose id is its pid, so that kill(-pid) also reaches
  // what it starts.
  setsid();
  // An ignored signal stays ignored across exec, and so does the signal mask cleared below.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(signal_number, SIG_DFL);
  // A write past the size limit fails with EFBIG instead of killing the child.
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A failure before exec shows up in the parent as exit status 127, with started still true.
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
  if (options.file_size_limit > 0) {
    struct rlimit limit{};
    limit.rlim_cur = limit.rlim_max = options.file_size_limit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) _exit(127);
  dup2(null_fd, 0);
  dup2(output_fd >= 0 ? output_fd : null_fd, 1);
  dup2(output_fd >= 0 ? output_fd : null_fd, 2);
  // Where close_range is refused, descriptors up to 1023 are closed one by one.
  if (close_range(3, ~0u, 0) != 0)
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  execve(path, argv, envp);
  _exit(127);
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// The group does not exist until the child has reached setsid; the second kill catches it before
// that.
void kill_group(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Waits for the child and collects its output until it ends, the deadline
// passes, the output grows too large or a termination signal arrives.
void watch_child(pid_t pid, int output_fd, const RunOptions& options, RunResult& result) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::seconds(options.timeout_seconds);
  const int pid_fd = open_pidfd(pid);
  int wait_status = 0;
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
    // The pipe goes in first, so watched[0] is the pipe whenever output_open holds.
    if (output_open) watched[count++] = {output_fd, POLLIN, 0};
    if (pid_fd >= 0) watched[count++] = {pid_fd, POLLIN, 0};
    // Without a pidfd the child's end is noticed by polling waitpid often.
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
        // The end of the output is not the end of the child: the loop goes on until waitpid
        // reports it.
        output_open = false;
      }
    }
    const pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) exited = true;
  }
  // The loop was left early; this wait reaps the child so that no zombie remains.
  if (!exited) {
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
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
  if (pid_fd >= 0) close(pid_fd);
  // A child ended by a signal, or stopped for time or output, leaves status as it was.
  if (exited && WIFEXITED(wait_status) && !result.timed_out && !result.output_overflow)
    result.status = WEXITSTATUS(wait_status);
}

}  // namespace

// "/usr/bin/arj" gives "/usr/bin" and "/arj" gives "/"; empty when the link cannot be read.
// readlink adds no terminating null, hence the length.
std::string own_folder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string folder(path, static_cast<std::size_t>(n));
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string{} : folder.substr(0, slash == 0 ? 1 : slash);
}

std::string find_host_program(std::string_view name, const std::string& skip_folder) {
  const char* path_variable = std::getenv("PATH");
  const std::string search = path_variable != nullptr ? path_variable : "/usr/local/bin:/usr/bin:/bin";
  struct stat skip{};
  const bool have_skip = !skip_folder.empty() && stat(skip_folder.c_str(), &skip) == 0;
  struct stat self{};
  const bool have_self = stat("/proc/self/exe", &self) == 0;
  std::size_t start = 0;
  // For "/a:/b" start goes 0, 3, 6 and the loop ends, as 6 is past the size of 5.
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    const std::string folder = search.substr(start, end - start);
    start = end + 1;
    // Only absolute folders: a relative one would depend on where the
    // archive lies, and could find a program planted beside it.
    if (folder.empty() || folder[0] != '/') continue;
    struct stat folder_stat{};
    if (stat(folder.c_str(), &folder_stat) != 0 || (have_skip && same_file(folder_stat, skip))) continue;
    const std::string candidate = folder + "/" + std::string(name);
    struct stat file{};
    if (stat(candidate.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || access(candidate.c_str(), X_OK) != 0) continue;
    // Our own program may bear the name looked for; taking it would make it start itself over and
    // over.
    if (have_self && same_file(file, self)) continue;
    return candidate;
  }
  return {};
}

// All strings and pointer arrays are built before fork, since the child must not allocate. The
// additions go in after the unset names are dropped, so an option can replace a variable by naming
// it in both.
RunResult run_program(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  std::vector<std::string> argv_strings = args;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<std::string> environment = child_environment(options.unset);
  environment.insert(environment.end(), options.add.begin(), options.add.end());
  std::vector<char*> envp = pointers(environment);
  int pipe_fds[2] = {-1, -1};
  if (options.capture_output && pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) {
    if (pipe_fds[0] >= 0) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    return result;
  }
  if (pid == 0) start_child(path.c_str(), argv.data(), envp.data(), options, pipe_fds[1]);
  running_child = pid;
  result.started = true;
  // While the parent held the write end open, reading the pipe would never come to an end.
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  watch_child(pid, pipe_fds[0], options, result);
  // The child has been reaped and its id may be given to another process, which the handler must
  // not kill.
  running_child = 0;
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  return result;
}

void catch_termination_signals() {
  struct sigaction action{};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait in poll ends at once
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

bool termination_requested() { return termination != 0; }

}  // namespace dos
