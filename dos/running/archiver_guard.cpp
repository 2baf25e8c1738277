#include "dos/running/archiver_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace dos {
namespace {

// The name a guard is started under; then the adapter's process id, the
// processor-time limit and the archiver's path (these four always), and the
// archiver's arguments.
constexpr const char* guard_name = "textrt-guard";
constexpr int fixed_arguments = 4;
constexpr int cannot_start = 127;

bool parse_number(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0;
}

}  // namespace

std::vector<std::string> guard_arguments(const GuardRequest& request, pid_t adapter, const std::string& path,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> arguments{guard_name, std::to_string(adapter), std::to_string(request.cpu_seconds), path};
  arguments.insert(arguments.end(), args.begin(), args.end());
  return arguments;
}

bool is_guard_call(int argc, char** argv) { return argc > fixed_arguments && std::strcmp(argv[0], guard_name) == 0; }

int guard_main(int argc, char** argv) {
  long adapter = 0;
  long cpu_seconds = 0;
  if (argc <= fixed_arguments || !parse_number(argv[1], adapter) || !parse_number(argv[2], cpu_seconds))
    return cannot_start;
  // The signal comes when the adapter's thread that started us ends; it
  // holds across the exec. Asked for before the adapter is looked for, so
  // that an end between the two is not missed.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != static_cast<pid_t>(adapter)) return cannot_start;
  if (cpu_seconds > 0) {
    // The hard limit a second later ends an archiver that ignores SIGXCPU.
    const struct rlimit limit{.rlim_cur = static_cast<rlim_t>(cpu_seconds),
                              .rlim_max = static_cast<rlim_t>(cpu_seconds + 1)};
    if (setrlimit(RLIMIT_CPU, &limit) != 0) return cannot_start;
  }
  // Streams, folder, environment, signals and the file-size limit are the
  // ones the adapter started us with.
  execve(argv[fixed_arguments - 1], argv + fixed_arguments, environ);
  return cannot_start;
}

}  // namespace dos
