#include "textrt/terminal/children/child_run.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "textrt/system/resident_program.h"

namespace textrt::terminal {
namespace {

// The program being waited for, so that break signals reach it too: its
// process id, or minus the id of the group it leads; 0 when none.
std::atomic<pid_t> running_child{0};

// The resident program to start copies of, when there is one that runs.
system::ResidentProgram* resident_of(const Handed& handed) {
  return handed.resident != nullptr && handed.resident->running() ? handed.resident : nullptr;
}

}  // namespace

StartedChild::StartedChild(const Handed& handed) : resident_(resident_of(handed)) {}

StartedChild::~StartedChild() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

system::Spawned StartedChild::start(const std::vector<std::string>& argv, const system::SpawnSettings& settings) {
  if (resident_ != nullptr) {
    const system::Spawned copy = resident_->start_copy(argv, settings);
    pid_ = copy.pid;
    // A resident program that has gone is let go: the program is started
    // as any other.
    if (copy.error != EPIPE) return copy;
    resident_ = nullptr;
  }
  const system::Spawned child = system::spawn_program(argv[0], argv, settings);
  pid_ = child.pid;
  return child;
}

void StartedChild::wait_for_end() { static_cast<void>(look(system::Waiting::until_it_ends)); }

bool StartedChild::ended() { return look(system::Waiting::look_only).ended; }

int StartedChild::end_descriptor() {
  if (resident_ != nullptr) return resident_->end_descriptor();
  if (pidfd_ < 0) pidfd_ = system::open_pidfd(pid_);
  return pidfd_;
}

int StartedChild::reap() {
  running_child.store(0);
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  if (resident_ == nullptr) return system::wait_for_program(pid_).shell_status();
  const int status = resident_->wait_for_copy().shell_status();
  resident_->release_copy();
  return status;
}

system::ProgramEnd StartedChild::look(system::Waiting waiting) {
  if (resident_ != nullptr) return resident_->wait_for_copy(waiting);
  return system::wait_for_program(pid_, waiting, system::Reaping::leave_it);
}

void note_running_child(pid_t target) { running_child.store(target); }

StartResult result_for_errno(int error) {
  return (error == ENOMEM || error == EAGAIN) ? StartResult::no_memory : StartResult::cannot_start;
}

StartResult run_child(const std::vector<std::string>& argv, const Handed& handed, int* status_as_shell_gives_it) {
  if (argv.empty()) return StartResult::cannot_start;
  StartedChild child(handed);
  const system::Spawned started = child.start(argv, {.environment = handed.environment, .handed = handed.descriptors});
  if (!started.started()) return result_for_errno(started.error);
  note_running_child(started.pid);
  child.wait_for_end();
  const int status = child.reap();
  if (status_as_shell_gives_it != nullptr) *status_as_shell_gives_it = status;
  return StartResult::started;
}

void pass_signal_to_running_child(int signal_number) {
  const pid_t target = running_child.load();
  if (target != 0) ::kill(target, signal_number);
}

}  // namespace textrt::terminal
