#include "textrt/terminal/update_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "textrt/terminal/renderer.h"
#include "textrt/terminal/screen_cells.h"

namespace textrt::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Changes on the screen reach the terminal at the latest this long after
// they were made, whether or not the program waits.
constexpr auto update_delay = std::chrono::milliseconds(20);

struct UpdateThread {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread* thread = nullptr;
  bool stop = false;
  bool pending = false;  // changes since the last update
  Clock::time_point since{};
};
UpdateThread updater;
bool update_noted = false;  // the thread knows of the changes (screen lock)

// Cell change listener: the first change after an update wakes the thread.
void note_change() {
  if (update_noted || updater.thread == nullptr) return;
  update_noted = true;
  {
    std::lock_guard lock(updater.mutex);
    updater.pending = true;
    updater.since = Clock::now();
  }
  updater.changed.notify_one();
}

void update_loop() {
  std::unique_lock lock(updater.mutex);
  while (true) {
    updater.changed.wait(lock, [] { return updater.stop || updater.pending; });
    if (updater.stop) return;
    const Clock::time_point due = updater.since + update_delay;
    if (updater.changed.wait_until(lock, due, [] { return updater.stop || !updater.pending; })) continue;
    lock.unlock();
    {
      ScreenLock screen(screen_mutex());
      if (update_noted) update_terminal();
    }
    lock.lock();
  }
}

}  // namespace

void update_being_made() {
  if (!update_noted) return;
  update_noted = false;
  std::lock_guard lock(updater.mutex);
  updater.pending = false;
}

void start_update_thread() {
  if (updater.thread != nullptr) return;
  updater.stop = false;
  updater.pending = false;
  update_noted = false;
  updater.thread = new std::thread(update_loop);
  on_cell_change(note_change);
}

void stop_update_thread() {
  if (updater.thread == nullptr) return;
  {
    std::lock_guard lock(updater.mutex);
    updater.stop = true;
  }
  updater.changed.notify_one();
  updater.thread->join();
  delete updater.thread;
  updater.thread = nullptr;
  on_cell_change(nullptr);
}

}  // namespace textrt::terminal
