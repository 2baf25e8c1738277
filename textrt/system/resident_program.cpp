// The caller's side of a resident program: its start, the starts of copies
// asked of it, and their ends.
#include "textrt/system/resident_program.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textrt/system/resident_messages.h"

extern char** environ;

namespace textrt::system {
namespace {

namespace rm = resident;

// A descriptor of ours above the standard streams and the ones a program is
// handed, so that handing it over moves nothing else.
int moved_high(int fd) {
  if (fd < 0 || fd >= 10) return fd;
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

// Descriptors opened for one start, closed however it ends.
class Opened {
 public:
  Opened() = default;
  ~Opened() {
    for (const int fd : fds_) ::close(fd);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  int keep(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

void append_strings(std::string& to, char* const* strings, std::uint32_t& count) {
  for (; *strings != nullptr; ++strings, ++count) {
    to += *strings;
    to += '\0';
  }
}

}  // namespace

ResidentProgram::~ResidentProgram() { stop(); }

bool ResidentProgram::start(const std::string& path) {
  stop();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const int ours = moved_high(pair[0]);
  const int theirs = moved_high(pair[1]);
  // Its streams are none of ours: a copy gets its own with each start, and
  // a reader of our output sees its end when we end.
  const Spawned spawned = spawn_program(path, {path, resident_argument},
                                        {.input = null_device, .output = null_device, .error = null_device,
                                         .handed = {theirs}});
  ::close(theirs);
  if (!spawned.started()) {
    ::close(ours);
    return false;
  }
  path_ = path;
  pid_ = spawned.pid;
  owner_ = ::getpid();
  socket_ = ours;
  copy_ = Copy::none;
  return true;
}

bool ResidentProgram::running() const {
  // A copy of our process (a fork) holds our socket but not our resident program.
  return socket_ >= 0 && owner_ == ::getpid();
}

void ResidentProgram::stop() {
  if (socket_ < 0) return;
  ::close(socket_);
  socket_ = -1;
  if (owner_ == ::getpid()) {
    // It ends at once with no copy running; reaped when it has.
    static_cast<void>(wait_for_program(pid_, Waiting::look_only));
  }
  pid_ = -1;
  copy_ = Copy::none;
}

Spawned ResidentProgram::start_copy(const std::vector<std::string>& argv, const SpawnSettings& settings) {
  if (!running()) return {.error = EPIPE};
  if (copy_ != Copy::none) {
    static_cast<void>(wait_for_copy());
    release_copy();
  }
  Opened opened;
  std::vector<int> descriptors;
  const int folder = opened.keep(::open(settings.directory != nullptr ? settings.directory : ".",
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder < 0) return {.error = errno};
  descriptors.push_back(folder);
  rm::StartHeader header;
  header.own_session = settings.session == Session::own;
  header.ignore_file_size = settings.file_size_signal == FileSizeSignal::ignored;
  header.file_size_limit = settings.file_size_limit;
  if (settings.terminal != nullptr) {
    const int terminal = opened.keep(::open(settings.terminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal < 0) return {.error = errno};
    header.terminal = 1;
    descriptors.push_back(terminal);
  } else {
    const int given[3] = {settings.input, settings.output, settings.error};
    for (int stream = 0; stream < 3; ++stream) {
      if (given[stream] == null_device) {
        header.null_streams |= static_cast<std::uint8_t>(1u << stream);
      } else {
        descriptors.push_back(given[stream]);
      }
    }
  }
  header.handed = static_cast<std::uint32_t>(settings.handed.size());
  for (const int fd : settings.handed) descriptors.push_back(fd);
  std::string message(sizeof header, '\0');
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  append_strings(message, arguments.data(), header.arguments);
  append_strings(message, settings.environment != nullptr ? settings.environment : environ, header.variables);
  std::memcpy(message.data(), &header, sizeof header);
  if (message.size() > rm::largest_start) return {.error = E2BIG};
  if (!rm::send_with_descriptors(socket_, message.data(), message.size(), descriptors)) {
    stop();
    return {.error = EPIPE};
  }
  rm::Started started;
  std::vector<int> none;
  if (rm::receive_with_descriptors(socket_, &started, sizeof started, none) != sizeof started) {
    stop();
    return {.error = EPIPE};
  }
  copy_ = Copy::running;
  if (started.error != 0) {
    // A copy that could not be set up ends at once; its end is taken here.
    static_cast<void>(wait_for_copy());
    release_copy();
    return {.error = started.error};
  }
  return {.pid = started.pid};
}

ProgramEnd ResidentProgram::wait_for_copy(Waiting waiting) {
  if (copy_ == Copy::ended) return end_;
  if (copy_ == Copy::none) return {.ended = true};
  rm::Ended ended;
  std::vector<int> none;
  const ssize_t n = rm::receive_with_descriptors(socket_, &ended, sizeof ended, none,
                                                 waiting == Waiting::look_only ? MSG_DONTWAIT : 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
  copy_ = Copy::ended;
  if (n != sizeof ended) {
    // The resident program has gone: the copy's end cannot be told.
    stop();
    end_ = {.ended = true};
  } else if (ended.exit_status >= 0) {
    end_ = {.ended = true, .exit_status = ended.exit_status};
  } else {
    end_ = {.ended = true, .signal = ended.signal};
  }
  return end_;
}

void ResidentProgram::release_copy() {
  if (copy_ != Copy::ended) return;
  copy_ = Copy::none;
  const rm::Done done;
  if (running() && !rm::send_with_descriptors(socket_, &done, sizeof done, {})) stop();
}

}  // namespace textrt::system
