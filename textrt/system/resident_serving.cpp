// The program's side of a resident program: the resident program makes a
// copy of itself ahead of each start, waits for its end and tells it; the
// copy takes the start's request, sets itself up as spawn_program sets up
// a program, and returns to main.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "textrt/system/resident_messages.h"
#include "textrt/system/resident_program.h"

extern char** environ;

namespace textrt::system {
namespace {

namespace rm = resident;

// The resident program's own descriptors sit above every number a copy's
// streams and handed descriptors take (at most a handful): from 64 on, or
// from 16 under a limit of descriptors that low.
constexpr int own_descriptors_from = 64;
constexpr int own_descriptors_at_least = 16;

int moved_out_of_the_way(int fd) {
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, own_descriptors_from);
  if (moved < 0) moved = ::fcntl(fd, F_DUPFD_CLOEXEC, own_descriptors_at_least);
  ::close(fd);
  return moved;
}

// The signals the resident program ignores, which its caller's job gets but
// it does not; every other one is at its default action.
constexpr int resident_ignores[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// What a copy was asked: the request's bytes (its strings stay there; room
// is taken, not filled, so that only the pages the request takes are made)
// and descriptors.
struct Request {
  rm::StartHeader header;
  std::unique_ptr<char[]> bytes{new char[rm::largest_start]};
  std::size_t size = 0;
  std::vector<int> descriptors;
};

// The strings of the request from at on, count of them; whole becomes false
// when the request does not hold them.
std::vector<char*> strings_of(Request& request, std::size_t& at, std::uint32_t count, bool& whole) {
  std::vector<char*> strings;
  for (std::uint32_t i = 0; i < count && whole; ++i) {
    const void* end = at < request.size ? std::memchr(request.bytes.get() + at, '\0', request.size - at) : nullptr;
    if (end == nullptr) {
      whole = false;
      break;
    }
    strings.push_back(request.bytes.get() + at);
    at = static_cast<std::size_t>(static_cast<const char*>(end) - request.bytes.get()) + 1;
  }
  strings.push_back(nullptr);
  return strings;
}

// Puts the descriptors of the request in place: the streams as 0, 1 and 2
// (a terminal as the controlling one), the handed ones as 3, 4, ...; the
// working folder taken. 0, or the errno of what failed.
int place_descriptors(const Request& request) {
  const rm::StartHeader& header = request.header;
  std::vector<int> fds;
  for (const int fd : request.descriptors) fds.push_back(moved_out_of_the_way(fd));
  for (const int fd : fds) {
    if (fd < 0) return EMFILE;
  }
  std::size_t next = 0;
  if (::fchdir(fds[next++]) != 0) return errno;
  if (header.own_session != 0 && ::setsid() < 0) return errno;
  if (header.terminal != 0) {
    const int terminal = fds[next++];
    if (::ioctl(terminal, TIOCSCTTY, 0) != 0) return errno;
    for (int stream = 0; stream < 3; ++stream) {
      if (::dup2(terminal, stream) < 0) return errno;
    }
  } else {
    for (int stream = 0; stream < 3; ++stream) {
      int fd;
      if ((header.null_streams & (1u << stream)) != 0) {
        fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0) return errno;
      } else {
        fd = fds[next++];
      }
      if (::dup2(fd, stream) < 0) return errno;
    }
  }
  for (std::uint32_t i = 0; i < header.handed; ++i) {
    if (::dup2(fds[next++], 3 + static_cast<int>(i)) < 0) return errno;
  }
  return 0;
}

// Every signal at its default action (SIGXFSZ ignored when asked for) and
// none blocked; the file-size limit asked for. The resident program has
// every signal at its default but those it ignores.
int set_signals_and_limits(const rm::StartHeader& header) {
  for (const int signal_number : resident_ignores) std::signal(signal_number, SIG_DFL);
  if (header.ignore_file_size != 0) std::signal(SIGXFSZ, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) return errno;
  if (header.file_size_limit != 0) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return errno;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > header.file_size_limit) limit.rlim_cur = header.file_size_limit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return errno;
  }
  return 0;
}

// A range of the resident program's memory that a copy takes into its page
// tables ahead of its start: its program's code and constants (read) and
// data (written, so that the copy has its own pages), and its heap. A copy
// would otherwise take each page at its first use, one fault at a time, on
// the way of the command it runs; made ahead, it takes them while its
// caller works.
struct WarmRange {
  unsigned long start;
  unsigned long size;
  int advice;
};

// The ranges, from the resident program's map of its memory.
std::vector<WarmRange> ranges_to_warm() {
  std::vector<WarmRange> ranges;
  char program[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  FILE* maps = length > 0 ? std::fopen("/proc/self/maps", "re") : nullptr;
  if (maps == nullptr) return ranges;
  program[length] = '\0';
  char line[PATH_MAX + 128];
  unsigned long data_end = 0;  // the program's last writable range: its data goes on without a name
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0, inode = 0;
    char permissions[8] = "", path[PATH_MAX] = "";
    if (std::sscanf(line, "%lx-%lx %7s %*s %*s %lu %4095s", &start, &end, permissions, &inode, path) < 4) continue;
    const bool own = std::strcmp(path, program) == 0;
    const bool writable = permissions[1] == 'w';
    if (own && !writable) {
      ranges.push_back({start, end - start, MADV_POPULATE_READ});
    } else if ((own && writable) || (start == data_end && path[0] == '\0') || std::strcmp(path, "[heap]") == 0) {
      ranges.push_back({start, end - start, MADV_POPULATE_WRITE});
      if (own) data_end = end;
    }
  }
  std::fclose(maps);
  return ranges;
}

// A copy: waits for its start (and dies with the resident program meanwhile),
// then becomes the program asked for. Returns its arguments; ends the
// process when its caller has gone.
std::vector<std::string> become_copy(int socket, int notice, pid_t resident, const std::vector<WarmRange>& warm) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != resident) ::_exit(0);
  // A system without the advice takes the pages at their first use, as ever.
  for (const WarmRange& range : warm) static_cast<void>(::madvise(reinterpret_cast<void*>(range.start), range.size, range.advice));
  // Its arguments and environment stay in the request's bytes.
  static Request request;
  const ssize_t n = rm::receive_with_descriptors(socket, request.bytes.get(), rm::largest_start, request.descriptors);
  if (n <= 0) ::_exit(0);  // the caller has gone
  // From here on a started program: it outlives the resident program.
  static_cast<void>(::write(notice, "s", 1));
  ::prctl(PR_SET_PDEATHSIG, 0);
  request.size = static_cast<std::size_t>(n);
  int error = 0;
  bool whole = request.size >= sizeof request.header;
  if (whole) std::memcpy(&request.header, request.bytes.get(), sizeof request.header);
  const rm::StartHeader& header = request.header;
  std::size_t at = sizeof header;
  const std::vector<char*> arguments = strings_of(request, at, whole ? header.arguments : 0, whole);
  static std::vector<char*> environment;
  environment = strings_of(request, at, whole ? header.variables : 0, whole);
  const std::size_t streams = header.terminal != 0 ? 1 : 3 - static_cast<std::size_t>(__builtin_popcount(header.null_streams & 7u));
  if (!whole || header.magic != rm::start_magic || arguments.size() < 2 ||
      request.descriptors.size() != 1 + streams + header.handed) {
    error = EINVAL;
  }
  if (error == 0) error = place_descriptors(request);
  if (error == 0) error = set_signals_and_limits(header);
  const rm::Started started{.pid = ::getpid(), .error = error};
  static_cast<void>(rm::send_with_descriptors(socket, &started, sizeof started, {}));
  if (error != 0) ::_exit(127);
  ::close_range(3 + header.handed, ~0U, 0);
  environ = environment.data();
  std::vector<std::string> result;
  for (char* const* argument = arguments.data(); *argument != nullptr; ++argument) result.emplace_back(*argument);
  return result;
}

// Waits for the caller's word that a copy may be reaped; false when the
// caller has gone or said something else.
bool wait_for_done(int socket) {
  rm::Done done;
  std::vector<int> descriptors;
  const ssize_t n = rm::receive_with_descriptors(socket, &done, sizeof done, descriptors);
  for (const int fd : descriptors) ::close(fd);
  return n == sizeof done && done.done == 1;
}

// The resident program without a copy (none could be made): answers a start
// with the errno of the fork. False when the caller has gone.
bool refuse_a_start(int socket, int error) {
  Request request;
  const ssize_t n = rm::receive_with_descriptors(socket, request.bytes.get(), rm::largest_start, request.descriptors);
  for (const int fd : request.descriptors) ::close(fd);
  if (n <= 0) return false;
  const rm::Started started{.pid = 0, .error = error};
  const rm::Ended ended{.exit_status = 127, .signal = 0};
  return rm::send_with_descriptors(socket, &started, sizeof started, {}) &&
         rm::send_with_descriptors(socket, &ended, sizeof ended, {}) && wait_for_done(socket);
}

// How a copy ended, without reaping it; false when there is no such copy.
bool wait_without_reaping(pid_t copy, rm::Ended& ended) {
  siginfo_t info{};
  int result;
  do {
    result = ::waitid(P_PID, static_cast<id_t>(copy), &info, WEXITED | WNOWAIT);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return false;
  ended = info.si_code == CLD_EXITED ? rm::Ended{.exit_status = info.si_status, .signal = 0}
                                     : rm::Ended{.exit_status = -1, .signal = info.si_status};
  return true;
}

void reap(pid_t copy) {
  while (::waitpid(copy, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The resident program: ends with its caller, and its caller's signals to
// its job are not its own (a copy gets them as a started program would).
void become_resident(pid_t caller) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != caller) ::_exit(0);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    static_cast<void>(::sigaction(signal_number, &action, nullptr));  // SIGKILL and SIGSTOP refuse
  }
  for (const int signal_number : resident_ignores) std::signal(signal_number, SIG_IGN);
}

}  // namespace

std::optional<std::vector<std::string>> serve_copies(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != resident_argument) return std::nullopt;
  become_resident(::getppid());
  const int socket = moved_out_of_the_way(3);
  int notice[2];
  if (socket < 0 || ::pipe2(notice, O_CLOEXEC | O_NONBLOCK) != 0) ::_exit(1);
  notice[0] = moved_out_of_the_way(notice[0]);
  notice[1] = moved_out_of_the_way(notice[1]);
  const pid_t resident = ::getpid();
  const std::vector<WarmRange> warm = ranges_to_warm();
  for (;;) {
    const pid_t copy = ::fork();
    if (copy == 0) {
      ::close(notice[0]);
      return become_copy(socket, notice[1], resident, warm);
    }
    if (copy < 0) {
      if (!refuse_a_start(socket, errno)) ::_exit(0);
      continue;
    }
    rm::Ended ended;
    if (!wait_without_reaping(copy, ended)) ::_exit(1);
    char started;
    // A copy that ends without a start saw its caller go.
    const bool served = ::read(notice[0], &started, 1) == 1;
    const bool go_on = served && rm::send_with_descriptors(socket, &ended, sizeof ended, {}) && wait_for_done(socket);
    reap(copy);
    if (!go_on) ::_exit(0);
  }
}

}  // namespace textrt::system
